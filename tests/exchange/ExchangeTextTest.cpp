// The file side of the exchange, without a database: encodings, CSV, vCard, addresses and the value rules.
#include "exchange/CsvReader.h"
#include "exchange/ImportFile.h"
#include "exchange/TextEncoding.h"
#include "exchange/VCard.h"
#include "exchange/Values.h"

#include <QString>
#include <gtest/gtest.h>

#include <map>

using namespace exchange;

namespace {

// Encodes text by the decoder's own table, checked against known bytes below.
std::string encodeIn(const QString& text, Encoding encoding) {
    // UTF-8 comes straight from Qt's conversion. Only the single-byte encodings need the reverse
    // table built below.
    if (encoding == Encoding::Utf8)
        return text.toStdString();
    // The reverse table is built by decoding each of the 256 bytes on its own and recording which
    // UTF-16 unit it gave. If two bytes decode to the same unit, the higher byte wins. `.at(0)`
    // throws if a byte decodes to nothing.
    std::map<char16_t, char> byteOf;
    for (int b = 0; b < 256; ++b) {
        const char c = static_cast<char>(b);
        byteOf[decodeText(std::string_view(&c, 1), encoding).at(0).unicode()] = c;
    }
    std::string out;
    // `at` throws std::out_of_range for a character that no byte produces. A sample text outside
    // the code page therefore fails the test loudly rather than being encoded wrongly.
    for (const QChar c : text)
        out += byteOf.at(c.unicode());
    return out;
}

// The reader pulls text through a callback that hands out `piece` characters per call, then empty
// strings once the text runs out. With piece 2, "a;b\r\n" arrives as "a;", "b\r", "\n", so CR LF
// pairs, quotes and doubled quotes get split across calls.
std::vector<CsvRecord> readCsv(const QString& text, QChar delimiter, std::size_t piece = 3) {
    qsizetype pos = 0;
    CsvReader reader(
        [&] {
            const QString out = text.mid(pos, static_cast<qsizetype>(piece));
            // `pos` is captured by reference and advances by the size actually returned, so the
            // last chunk may be shorter than `piece`.
            pos += out.size();
            return out;
        },
        delimiter);
    std::vector<CsvRecord> out;
    // One record object is reused for every call to next. Each successful read is copied into the
    // result by push_back.
    CsvRecord r;
    while (reader.next(r))
        out.push_back(r);
    return out;
}

// Same feeding scheme for vCard bytes, in fixed 5-byte chunks. Quoted-printable escapes, folded
// lines and multi-byte UTF-8 characters therefore straddle calls.
std::vector<SourceRecord> readCards(const std::string& bytes, Encoding encoding = Encoding::Utf8) {
    std::size_t pos = 0;
    VCardReader reader(
        [&] {
            const std::string out = bytes.substr(pos, 5);
            pos += out.size();
            return out;
        },
        encoding);
    std::vector<SourceRecord> out;
    SourceRecord r;
    while (reader.next(r))
        out.push_back(r);
    return out;
}

} // namespace

// The three single-byte encodings of the same line must decode to identical text. The ASCII digits
// and punctuation pass through unchanged in each.
TEST(ExchangeEncodingTest, DecodersGiveTheKnownLetters) {
    const QString expected = QStringLiteral("Иванов Иван;12345;ул. Ленина, д. 5");
    EXPECT_EQ(
        decodeText(
            "\xC8\xE2\xE0\xED\xEE\xE2 \xC8\xE2\xE0\xED;12345;\xF3\xEB. \xCB\xE5\xED\xE8\xED\xE0, \xE4. 5",
            Encoding::Windows1251),
        expected);
    EXPECT_EQ(
        decodeText(
            "\x88\xA2\xA0\xAD\xAE\xA2 \x88\xA2\xA0\xAD;12345;\xE3\xAB. \x8B\xA5\xAD\xA8\xAD\xA0, \xA4. 5",
            Encoding::Cp866),
        expected);
    EXPECT_EQ(
        decodeText(
            "\xE9\xD7\xC1\xCE\xCF\xD7 \xE9\xD7\xC1\xCE;12345;\xD5\xCC. \xEC\xC5\xCE\xC9\xCE\xC1, \xC4. 5",
            Encoding::Koi8r),
        expected);
    // Ё and ё lie outside the main run of Cyrillic letters in these code pages, so they get their
    // own check.
    EXPECT_EQ(decodeText("\xF0\xF1", Encoding::Cp866), QStringLiteral("Ёё"));
    EXPECT_EQ(decodeText("\xB3\xA3", Encoding::Koi8r), QStringLiteral("Ёё"));
}

// Round trip: each sample, encoded by encodeIn in each of four encodings, must be recognised by
// detectEncoding. No sample has a byte order mark, so bomLength must be 0. The samples include
// upper-case-only text, tab-separated text and text with ё.
TEST(ExchangeEncodingTest, GuessesEachEncodingOfRussianText) {
    const QString texts[] = {
        QStringLiteral("Иванов И.И."),
        QStringLiteral("ФИО;Телефон\r\nПетрова Анна Сергеевна;23456\r\nСидоров Пётр;34567\r\n"),
        QStringLiteral("ЖУКОВ ЮРИЙ ЭДУАРДОВИЧ"),
        QStringLiteral("Щербаков Ефим, ул. Садовая 12-4, ёлки"),
        QStringLiteral("Телефон\tФИО\tАдрес\n11111\tКозлова Юлия\tМира 7\n"),
    };
    for (const QString& text : texts) {
        for (const Encoding e : {Encoding::Utf8, Encoding::Windows1251, Encoding::Cp866, Encoding::Koi8r}) {
            const std::string bytes = encodeIn(text, e);
            const EncodingGuess guess = detectEncoding(bytes, true);
            EXPECT_EQ(guess.encoding, e) << text.toStdString() << " in " << encodingName(e).toStdString();
            EXPECT_EQ(guess.bomLength, 0);
        }
    }
}

TEST(ExchangeEncodingTest, ByteOrderMarkDecides) {
    // A UTF-8 byte order mark settles the guess whatever follows it. Its 3 bytes are reported in
    // bomLength so the caller can skip them.
    EXPECT_EQ(detectEncoding("\xEF\xBB\xBF\xC8\xE2", true).encoding, Encoding::Utf8);
    EXPECT_EQ(detectEncoding("\xEF\xBB\xBFx", true).bomLength, 3);
    // The two-byte marks pick UTF-16, in the byte order the mark gives.
    EXPECT_EQ(detectEncoding(std::string("\xFF\xFE\x18\x04", 4), true).encoding, Encoding::Utf16Le);
    EXPECT_EQ(detectEncoding(std::string("\xFE\xFF\x04\x18", 4), true).encoding, Encoding::Utf16Be);
    // A sample cut inside a UTF-8 character is still UTF-8, the whole file is not.
    EXPECT_EQ(detectEncoding("\xD0\x98\xD0", false).encoding, Encoding::Utf8);
    // With the flag true the bytes are the whole file, so a dangling UTF-8 lead byte at the end
    // rules UTF-8 out.
    EXPECT_NE(detectEncoding("\xD0\x98\xD0", true).encoding, Encoding::Utf8);
}

TEST(ExchangeEncodingTest, DecoderKeepsACharacterCutBetweenPieces) {
    // The decoder keeps state between calls. The lone lead byte left at the end of the first call
    // is held back and joined with the continuation byte of the second, with no error raised.
    TextDecoder decoder(Encoding::Utf8);
    QString text = decoder.decode("\xD0\x98\xD0");
    text += decoder.decode("\xB2");
    EXPECT_EQ(text, QStringLiteral("Ив"));
    EXPECT_FALSE(decoder.hasError());
    // Names are matched regardless of case and through aliases. An unknown name gives nullopt, not
    // a default encoding.
    EXPECT_EQ(encodingFromName("koi8-r"), Encoding::Koi8r);
    EXPECT_EQ(encodingFromName("CP1251"), Encoding::Windows1251);
    EXPECT_EQ(encodingFromName("ibm866"), Encoding::Cp866);
    EXPECT_EQ(encodingFromName("latin9"), std::nullopt);
}

TEST(ExchangeCsvTest, ReadsQuotingShapes) {
    struct Case {
        const char* name;
        QString text;
        std::vector<QStringList> cells;
        std::vector<qint64> lines;
    };
    const Case cases[] = {
        {"plain CRLF", "a;b\r\nc;d\r\n", {{"a", "b"}, {"c", "d"}}, {1, 2}},
        {"LF, no end", "a;b\nc;d", {{"a", "b"}, {"c", "d"}}, {1, 2}},
        {"CR only", "a;b\rc;d\r", {{"a", "b"}, {"c", "d"}}, {1, 2}},
        {"quoted delimiter", "\"a;b\";c\r\n", {{"a;b", "c"}}, {1}},
        {"doubled quotes", "\"say \"\"hi\"\"\";x\n", {{"say \"hi\"", "x"}}, {1}},
        {"line breaks in quotes", "\"l1\r\nl2\";x\r\ny;z\r\n", {{"l1\r\nl2", "x"}, {"y", "z"}}, {1, 3}},
        {"empty cells", ";;\r\n", {{"", "", ""}}, {1}},
        {"blank lines skipped", "a\r\n\r\n\r\nb\r\n", {{"a"}, {"b"}}, {1, 4}},
        {"quote inside unquoted", "5\" disk;x\n", {{"5\" disk", "x"}}, {1}},
        {"empty quoted", "\"\";x\n", {{"", "x"}}, {1}},
    };
    for (const Case& c : cases) {
        // Pieces of 1 and 2 characters split every construct across reads; 1000 delivers each text
        // in one call.
        for (const std::size_t piece : {std::size_t(1), std::size_t(2), std::size_t(1000)}) {
            const auto records = readCsv(c.text, QLatin1Char(';'), piece);
            ASSERT_EQ(records.size(), c.cells.size()) << c.name;
            for (std::size_t i = 0; i < records.size(); ++i) {
                EXPECT_EQ(records[i].cells, c.cells[i]) << c.name << " piece " << piece;
                EXPECT_EQ(records[i].line, c.lines[i]) << c.name;
            }
        }
    }
}

TEST(ExchangeCsvTest, UnterminatedQuoteNamesItsLine) {
    try {
        readCsv("a;b\r\nc;\"open\r\nmore\r\n", QLatin1Char(';'));
        FAIL() << "no error";
    } catch (const ExchangeError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Строка 2: кавычка не закрыта до конца файла."));
    }
}

TEST(ExchangeCsvTest, ARecordNeverTakesInTheWholeFile) {
    // 2 << 20 is 2,097,152 characters. Both an unclosed quote and one delimiter-free line of that
    // length must raise ExchangeError, so the reader's record limit lies below this size.
    const QString open = QStringLiteral("a;\"") + QString(2 << 20, QLatin1Char('x'));
    EXPECT_THROW(readCsv(open, QLatin1Char(';'), 4096), ExchangeError);
    EXPECT_THROW(readCsv(QString(2 << 20, QLatin1Char('y')), QLatin1Char(';'), 4096), ExchangeError);
}

TEST(ExchangeCsvTest, DelimiterFromTheCountMostLinesAgreeOn) {
    struct Case {
        const char* name;
        QString text;
        QChar delimiter;
    };
    const Case cases[] = {
        {"semicolons with commas in addresses",
         "ФИО;Адрес;Телефон\r\nИванов;Ленина, 5, 12;111\r\nПетров;Мира 3;222\r\nСидоров;Садовая, 1;333\r\n",
         QLatin1Char(';')},
        {"commas", "name,phone\nA,1\nB,2\nC,3\n", QLatin1Char(',')},
        {"tabs", "name\tphone\tnote\nA\t1\tx, y\nB\t2\tz\n", QLatin1Char('\t')},
        // The first line alone would say ",".
        {"first line misleads", "Иванов, Иван;111\r\nПетров;222\r\nСидоров;333\r\nКозлов;444\r\n",
         QLatin1Char(';')},
        {"quoted commas", "\"a,b\",\"c;d\"\n\"e,f\",\"g\"\n", QLatin1Char(',')},
    };
    for (const Case& c : cases)
        EXPECT_EQ(detectDelimiter(c.text, true), c.delimiter) << c.name;
}

TEST(ExchangeVCardTest, ReadsEachVersion) {
    struct Case {
        const char* name;
        std::string bytes;
        Encoding encoding;
        QString fio, phone, address, notes;
        std::vector<int> groups; // empty: not given
    };
    // Case 1 joins the soft line break ending in "=" before decoding, decodes N's quoted-printable
    // by its CHARSET, keeps only ADR's street component and expects the HOME phone. Case 2 drops
    // one leading blank of the folded ADR line and unescapes "\,". Case 3 builds the name from N
    // as surname then given name, though FN gives them the other way round. It strips the "tel:"
    // prefix and matches the lower-case "друзья". Case 4 ignores the "item1." group prefix and
    // decodes raw bytes with the reader's encoding.
    const Case cases[] = {
        {"2.1 quoted-printable, CHARSET, soft line breaks",
         "BEGIN:VCARD\r\nVERSION:2.1\r\n"
         "N;CHARSET=windows-1251;ENCODING=QUOTED-PRINTABLE:=C8=E2=E0=ED=EE=E2;=C8=E2=E0=ED;=C8=E2=E0=ED=EE="
         "E2=E8=\r\n"
         "=F7;;\r\n"
         "TEL;HOME:12345\r\nTEL;CELL:+79001234567\r\n"
         "ADR;HOME;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:;;=D0=9B=D0=B5=D0=BD=D0=B8=D0=BD=D0=B0 "
         "5-12;;;;\r\n"
         "NOTE;QUOTED-PRINTABLE:line1=0D=0Aline2\r\n"
         "END:VCARD\r\n",
         Encoding::Utf8,
         "Иванов Иван Иванович",
         "12345",
         "Ленина 5-12",
         "line1\r\nline2",
         {}},
        {"3.0 folded lines, escapes, categories",
         "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Петрова Анна\r\nN:Петрова;Анна;;;\r\n"
         "TEL;TYPE=HOME,VOICE:23456\r\nADR;TYPE=HOME:;;ул. Мира\\, д. 7\\, кв.\r\n  3;Город;;;\r\n"
         "NOTE:сосед\\, с 3-го\r\nCATEGORIES:Работа,Родственники\r\nEND:VCARD\r\n",
         Encoding::Utf8,
         "Петрова Анна",
         "23456",
         "ул. Мира, д. 7, кв. 3",
         "сосед, с 3-го",
         {0, 1, 1, 0}},
        {"4.0 tel address, FN in another order",
         "BEGIN:VCARD\nVERSION:4.0\nFN:Юрий Жуков\nN:Жуков;Юрий;;;\nTEL;VALUE=uri;TYPE=home:tel:34567\n"
         "CATEGORIES:друзья\nEND:VCARD\n",
         Encoding::Utf8,
         "Жуков Юрий",
         "34567",
         "",
         "",
         {1, 0, 0, 0}},
        {"2.1 raw bytes in the file's encoding, group prefix",
         "BEGIN:VCARD\nVERSION:2.1\nitem1.FN:\xCA\xEE\xE7\xEB\xEE\xE2\nEND:VCARD\n",
         Encoding::Windows1251,
         "Козлов",
         "",
         "",
         "",
         {}},
    };
    for (const Case& c : cases) {
        const auto cards = readCards(c.bytes, c.encoding);
        ASSERT_EQ(cards.size(), 1u) << c.name;
        SourceRecord r = cards.front();
        // line is where the card's BEGIN stands, here the first line of each text.
        EXPECT_EQ(r.line, 1) << c.name;
        EXPECT_EQ(r.value(Field::Name).value_or(""), c.fio) << c.name;
        EXPECT_EQ(r.value(Field::Phone).value_or(""), c.phone) << c.name;
        EXPECT_EQ(r.value(Field::Address).value_or(""), c.address) << c.name;
        EXPECT_EQ(r.value(Field::Notes).value_or(""), c.notes) << c.name;
        // An empty expected list means no group fields were given, so each group value must be
        // absent rather than "0".
        for (int g = 0; g < kGroups; ++g) {
            const auto v = r.value(groupField(g));
            if (c.groups.empty())
                EXPECT_FALSE(v) << c.name;
            else
                EXPECT_EQ(v.value_or(""), QString::number(c.groups[static_cast<std::size_t>(g)])) << c.name;
        }
        // Every card here is well formed, so it must carry no problems at all; any found are
        // joined into the failure message.
        EXPECT_TRUE(r.problems.isEmpty()) << c.name << ": " << r.problems.join(", ").toStdString();
    }
}

TEST(ExchangeVCardTest, PhotosAndTheirProblems) {
    // The JPEG start marker is followed by filler, making 204 bytes and 272 base64 characters,
    // long enough to fold at character 60.
    const QByteArray jpeg = QByteArray("\xFF\xD8\xFF\xE0", 4) + QByteArray(200, 'j');
    const std::string b64 = jpeg.toBase64().toStdString();
    // 2.1-style folding: the rest of the base64 continues after CRLF and leading blanks, and the
    // empty line after it ends the value.
    const std::string folded21 = b64.substr(0, 60) + "\r\n  " + b64.substr(60) + "\r\n\r\n";
    const std::string text =
        "BEGIN:VCARD\r\nVERSION:2.1\r\nFN:A\r\nPHOTO;JPEG;ENCODING=BASE64:" + folded21 +
        "END:VCARD\r\n"
        "BEGIN:VCARD\r\nVERSION:4.0\r\nFN:B\r\nPHOTO:data:image/jpeg;base64," +
        b64 +
        "\r\nEND:VCARD\r\n"
        "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:C\r\nPHOTO;ENCODING=b;TYPE=PNG:iVBORw0KGgo=\r\n"
        "END:VCARD\r\n";
    const auto cards = readCards(text);
    ASSERT_EQ(cards.size(), 3u);
    EXPECT_EQ(cards[0].photo, jpeg);
    EXPECT_EQ(cards[1].photo, jpeg);
    EXPECT_EQ(cards[2].line, 13);
    EXPECT_FALSE(cards[2].photo);
    EXPECT_EQ(cards[2].problems.size(), 1);
}

TEST(ExchangeVCardTest, WrittenCardsReadBack) {
    Subscriber s;
    // The assertions below read the texts in this order: phone, name, street, house, flat, notes.
    // The notes hold ";" and ",", which must survive escaping.
    s.texts = {QStringLiteral("12345"), QStringLiteral("Иванов И.И."), QStringLiteral("Ленина"),
               QStringLiteral("5"),     QStringLiteral("12"),          QStringLiteral("врач; с 9, до 18")};
    s.groups = {1, 0, 0, 1};
    s.photo = QByteArray("\xFF\xD8\xFF", 3) + QByteArray(300, '\x80');
    const std::string card = writeVCard(s);
    // Every physical line ending in CRLF must be at most 75 bytes. The 303-byte photo makes about
    // 404 base64 characters, so the writer must fold. Text after the last CRLF is not checked.
    for (std::size_t start = 0, end; (end = card.find("\r\n", start)) != std::string::npos; start = end + 2)
        EXPECT_LE(end - start, 75u);
    const auto cards = readCards(card);
    ASSERT_EQ(cards.size(), 1u);
    SourceRecord r = cards.front();
    EXPECT_EQ(r.value(Field::Name), s.texts[1]);
    EXPECT_EQ(r.value(Field::Phone), s.texts[0]);
    EXPECT_EQ(r.value(Field::Notes), s.texts[5]);
    // Street, house and flat written separately come back as one address in the form splitAddress
    // parses.
    EXPECT_EQ(r.value(Field::Address), QStringLiteral("Ленина, д. 5, кв. 12"));
    EXPECT_EQ(r.value(Field::Friends), QStringLiteral("1"));
    EXPECT_EQ(r.value(Field::Work), QStringLiteral("0"));
    EXPECT_EQ(r.value(Field::Study), QStringLiteral("1"));
    EXPECT_EQ(r.photo, s.photo);
}

TEST(ExchangeVCardTest, CardWithoutEndNamesItsLine) {
    // The second card has no END. The reader must throw rather than return it or silently drop it.
    EXPECT_THROW(readCards("BEGIN:VCARD\nFN:A\nEND:VCARD\nBEGIN:VCARD\nFN:B\n"), ExchangeError);
}

TEST(ExchangeValuesTest, SplitsTheUsualAddressShapes) {
    struct Case {
        QString address;
        std::optional<AddressParts> parts;
    };
    // Type words are removed before the street ("ул.", "улица") or after it ("ул."), but "пр."
    // stays. A leading number belongs to the street in "8 Марта". "д." before a name is kept as
    // street, and only "д. 36" is the house. Text without any house or flat part gives nullopt.
    const Case cases[] = {
        {"ул. Ленина, д. 5, кв. 12", AddressParts{"Ленина", "5", "12"}},
        {"Ленина 5-12", AddressParts{"Ленина", "5", "12"}},
        {"улица Ленина, дом 5, квартира 12", AddressParts{"Ленина", "5", "12"}},
        {"ул.Ленина д.5 кв.12", AddressParts{"Ленина", "5", "12"}},
        {"Ленина, 5, 12", AddressParts{"Ленина", "5", "12"}},
        {"Ленина ул., 5", AddressParts{"Ленина", "5", ""}},
        {"пр. Мира д.10/2 кв.7", AddressParts{"пр. Мира", "10/2", "7"}},
        {"Садовая 14а, кв. 3", AddressParts{"Садовая", "14а", "3"}},
        {"8 Марта 3-1", AddressParts{"8 Марта", "3", "1"}},
        {"д. Ключи, д. 36", AddressParts{"д. Ключи", "36", ""}},
        {"пр. Мира, кв. 7", AddressParts{"пр. Мира", "", "7"}},
        {"Ленина", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) {
        const auto parts = splitAddress(c.address);
        ASSERT_EQ(parts.has_value(), c.parts.has_value()) << c.address.toStdString();
        if (!parts)
            continue;
        EXPECT_EQ(parts->street, c.parts->street) << c.address.toStdString();
        EXPECT_EQ(parts->house, c.parts->house) << c.address.toStdString();
        EXPECT_EQ(parts->flat, c.parts->flat) << c.address.toStdString();
    }
    // Whatever joinAddress writes must split back into the same three parts.
    const auto back = splitAddress(joinAddress("Молодёжная", "29", "4"));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->street, "Молодёжная");
    EXPECT_EQ(back->house, "29");
    EXPECT_EQ(back->flat, "4");
}

TEST(ExchangeValuesTest, ValuesFollowTheGridsRules) {
    struct Case {
        const char* name;
        QString raw;
        Field field;
        std::optional<QString> value; // without cut
        bool problem;
        std::optional<QString> cutValue; // with cut
    };
    const QString decomposed = QStringLiteral("Зуи") + QChar(0x0306) + QStringLiteral("ков");
    // Phone holds 5 characters, so "123456" either has no value and a problem, or is cut to
    // "12345". The decomposed И plus a combining breve must be composed into й. CR LF and a tab
    // collapse into one blank. ☎ is outside the code page while the no-break space and № are
    // inside. A control character is dropped when cutting.
    const Case cases[] = {
        {"trimmed", "  Иванов  ", Field::Name, "Иванов", false, "Иванов"},
        {"empty is null", "   ", Field::Name, std::nullopt, false, std::nullopt},
        {"composed", decomposed, Field::Name, "Зуйков", false, "Зуйков"},
        {"line breaks as one blank", "a\r\n\tb", Field::Notes, "a b", false, "a b"},
        {"too long", "123456", Field::Phone, std::nullopt, true, "12345"},
        {"not in the code page", "Ленина\u00A0№ 5 ☎", Field::Notes, std::nullopt, true, "Ленина\u00A0№ 5"},
        {"control character", QStringLiteral("a") + QChar(0x07) + "b", Field::Notes, std::nullopt, true,
         "ab"},
        {"exactly the size", "ёЁ€", Field::House, "ёЁ€", false, "ёЁ€"},
    };
    for (const Case& c : cases) {
        const FittedText plain = fitText(c.raw, c.field, false);
        EXPECT_EQ(plain.value, c.value) << c.name;
        EXPECT_EQ(!plain.problem.isEmpty(), c.problem) << c.name;
        EXPECT_FALSE(plain.wasCut) << c.name;
        const FittedText cut = fitText(c.raw, c.field, true);
        EXPECT_EQ(cut.value, c.cutValue) << c.name;
        // Cutting happens exactly when the uncut call reported a problem; a value that fits is
        // never marked as cut.
        EXPECT_EQ(cut.wasCut, c.problem) << c.name;
    }
    // The message counts characters: 7 given, 5 fit in the field.
    EXPECT_EQ(fitText("1234567", Field::Phone, false).problem,
              QStringLiteral("Телефон: 7 зн., в справочнике помещается 5"));
    // fitFlag turns words and digits into 0 or 1. Empty means no value, and an unrecognised word
    // gives a problem rather than a guess.
    EXPECT_EQ(fitFlag("да", Field::Work).value, 1);
    EXPECT_EQ(fitFlag("0", Field::Work).value, 0);
    EXPECT_EQ(fitFlag("", Field::Work).value, std::nullopt);
    EXPECT_FALSE(fitFlag("может", Field::Work).problem.isEmpty());
}

TEST(ExchangeValuesTest, HeadersInRussianAndEnglish) {
    // Headers match regardless of case and trailing punctuation, in both languages. Cells that
    // look like data ("Иванов", "12345") must match no field.
    const std::pair<QString, std::optional<Field>> cases[] = {
        {"Телефон", Field::Phone}, {"№ телефона", Field::Phone},
        {"PHONE", Field::Phone},   {"Ф.И.О.", Field::Name},
        {"Фамилия", Field::Name},  {"Full name", Field::Name},
        {"Улица", Field::Street},  {"дом", Field::House},
        {"кв.", Field::Flat},      {"Примечание", Field::Notes},
        {"notes", Field::Notes},   {"Адрес", Field::Address},
        {"Учёба", Field::Study},   {"Родственники", Field::Relatives},
        {"Работа", Field::Work},   {"Друзья", Field::Friends},
        {"Иванов", std::nullopt},  {"12345", std::nullopt},
    };
    for (const auto& [header, field] : cases)
        EXPECT_EQ(fieldOfHeader(header), field) << header.toStdString();
}
