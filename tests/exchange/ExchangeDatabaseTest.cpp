// Files into and out of a real directory database: the exact bytes stored, duplicates, all or nothing, the
// round trip, malformed files and the zarvik_db verbs.
#include "dataset/Cp1251.h"
#include "exchange/DirectoryExport.h"
#include "exchange/DirectoryImport.h"
#include "exchange/ImportFile.h"
#include "exchange/TextEncoding.h"
#include "fbclient/FbAttachment.h"
#include "fbclient/FbError.h"
#include "fbclient/FbStatement.h"
#include "fbclient/FbTransaction.h"
#include "tests/support/TestDatabase.h"
#include "tools/DirectorySchema.h"

#include <QFile>
#include <QString>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <fstream>
#include <sstream>

using namespace exchange;
using testsupport::cp1251;

namespace {

namespace fs = std::filesystem;

// One stored row in comparable form: the six text columns as raw Windows-1251 bytes or null, the
// four group values, and only whether a photo exists.
struct Row {
    std::array<std::optional<std::string>, 6> texts; // Windows-1251 bytes
    std::array<std::int64_t, 4> groups{};
    bool hasPhoto = false;
    // Defaulted so that EXPECT_EQ can compare whole vectors of rows; the printer below decodes the
    // bytes for failure messages.
    bool operator==(const Row&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Row& r) {
    for (const auto& t : r.texts)
        os << (t ? Cp1251::decode(*t).toStdString() : std::string("NULL")) << '|';
    for (const auto g : r.groups)
        os << g;
    return os << (r.hasPhoto ? " photo" : "");
}

// A null entry leaves its column null, and columns past the last entry stay null too, so
// row({"11111", "Ok"}) sets phone and name, with every group 0.
Row row(std::initializer_list<const char*> utf8Texts, std::array<std::int64_t, 4> groups = {}) {
    Row r;
    std::size_t i = 0;
    for (const char* t : utf8Texts) {
        if (t)
            r.texts[i] = Cp1251::encode(QString::fromUtf8(t));
        ++i;
    }
    r.groups = groups;
    return r;
}

// What a second connection sees, in key order.
std::vector<Row> stored(const testsupport::TestDatabase& db) {
    // A new attachment with a read-only concurrency transaction sees only what the import has
    // committed.
    fb::Attachment att = tools::DirectoryDatabase::attach(db.path());
    fb::Transaction tr(att, {"read", "nowait", "concurrency"});
    fb::Statement st(
        att, tr,
        "SELECT N_TELEFONA, FIO, ULICA, N_DOMA, N_KVARTIRI, POMETKI, DRUGI, RABOTA, RODICHI, UCHEBA, "
        "FOTO FROM TSPR ORDER BY PID");
    std::vector<Row> rows;
    st.openCursor(tr);
    while (st.fetch()) {
        Row r;
        // Columns 0 to 5 are the texts in Row order, 6 to 9 the groups DRUGI, RABOTA, RODICHI,
        // UCHEBA, and 10 the photo, which is only tested for null.
        for (unsigned c = 0; c < 6; ++c)
            if (!st.isNull(c))
                r.texts[c] = std::string(st.getText(c));
        for (unsigned g = 0; g < 4; ++g)
            r.groups[g] = st.getInt(6 + g);
        r.hasPhoto = !st.isNull(10);
        rows.push_back(r);
    }
    st.closeCursor();
    return rows;
}

using testsupport::readFile;
using testsupport::writeFile;

// Opens the file with the given read settings (none means detect), attaches separately, and runs
// the import; store false makes a dry run, and a progress callback returning false cancels, as the
// cancel test shows.
ImportSummary importInto(const testsupport::TestDatabase& db, const fs::path& file,
                         ImportOptions options = {}, const ReadSettings& settings = {}, bool store = true,
                         const std::function<bool(qint64)>& progress = {}) {
    const ImportFile import(QString::fromStdString(file.string()), settings);
    fb::Attachment att = tools::DirectoryDatabase::attach(db.path());
    DirectoryImport run(att, options);
    const auto source = import.records();
    return run.run(*source, store, progress);
}

// Exports the whole directory in the given format and returns what exportSubscribers returns,
// which the round trip compares with the number of subscribers.
qint64 exportFrom(const testsupport::TestDatabase& db, const fs::path& file, ExportFormat format) {
    fb::Attachment att = tools::DirectoryDatabase::attach(db.path());
    ExportOptions options;
    options.format = format;
    return exportSubscribers(att, kWholeDirectory, QString::fromStdString(file.string()), options);
}

// Builds the bytes of a file: UTF-8 with an optional BOM, UTF-16 little-endian with its BOM and
// the low byte of each unit first, and any other encoding by inverting decodeText over all 256
// single bytes.
std::string encoded(const QString& text, Encoding encoding, bool bom) {
    std::string out;
    switch (encoding) {
    case Encoding::Utf8:
        out = (bom ? "\xEF\xBB\xBF" : "") + text.toStdString();
        break;
    case Encoding::Utf16Le:
        out = "\xFF\xFE";
        for (const QChar c : text) {
            out += static_cast<char>(c.unicode() & 0xFF);
            out += static_cast<char>(c.unicode() >> 8);
        }
        break;
    default: {
        // byteOf.at throws for a character with no byte in that encoding, so every test text must
        // fit each single-byte encoding tried.
        std::map<char16_t, char> byteOf;
        for (int b = 0; b < 256; ++b) {
            const char c = static_cast<char>(b);
            byteOf[decodeText(std::string_view(&c, 1), encoding).at(0).unicode()] = c;
        }
        for (const QChar c : text)
            out += byteOf.at(c.unicode());
    }
    }
    return out;
}

// Quotes a cell when asked to or when it holds the delimiter, a quote or a line break, doubling
// inner quotes, so Петрова "Аня" becomes "Петрова ""Аня"""; lines end in CR LF.
QString csvLine(const QStringList& cells, QChar delimiter, bool quoteAll) {
    QStringList out;
    for (QString cell : cells) {
        const bool quote = quoteAll || cell.contains(delimiter) || cell.contains('"') || cell.contains('\n');
        if (quote)
            cell = '"' + cell.replace("\"", "\"\"") + '"';
        out << cell;
    }
    return out.join(delimiter) + "\r\n";
}

} // namespace

// Six encodings, three delimiters and two quoting styles give 36 runs, each detected, imported and
// then cleared from the table.
TEST(ExchangeImportTest, EachEncodingDelimiterAndQuotingStoresTheExactBytes) {
    testsupport::TestDatabase db;
    const fs::path file = db.dir() / "in.csv";
    // What the lines below must become: the address is split into street, house and flat, "да"
    // counts as 1 like "1", the line break in the notes becomes a space, the name is trimmed and
    // empty cells stay null.
    const std::vector<Row> expected = {
        row({"12345", "Иванов И.И.", "Ленина", "5", "12", "врач"}),
        row({"23456", "Петрова \"Аня\"", "Мира", "3", "7", "строка1 строка2"}, {0, 1, 0, 1}),
        row({nullptr, "Ёлкин", nullptr, nullptr, nullptr, "a;b,c"}),
    };
    const std::vector<QStringList> lines = {
        {"ФИО", "Телефон", "Адрес", "Пометки", "Работа", "Учёба"},
        {"Иванов И.И.", "12345", "ул. Ленина, д. 5, кв. 12", "врач", "", ""},
        {"Петрова \"Аня\"", "23456", "Мира 3-7", "строка1\r\nстрока2", "1", "да"},
        {" Ёлкин ", "", "", "a;b,c", "", ""},
    };
    struct Encoded {
        Encoding encoding;
        bool bom;
    };
    for (const Encoded e : {Encoded{Encoding::Windows1251, false}, Encoded{Encoding::Cp866, false},
                            Encoded{Encoding::Koi8r, false}, Encoded{Encoding::Utf8, false},
                            Encoded{Encoding::Utf8, true}, Encoded{Encoding::Utf16Le, true}}) {
        for (const QChar delimiter : {QChar(';'), QChar(','), QChar('\t')}) {
            for (const bool quoteAll : {false, true}) {
                SCOPED_TRACE(encodingName(e.encoding).toStdString() + (e.bom ? " BOM" : "") + " '" +
                             QString(delimiter).toStdString() + "'" + (quoteAll ? " quoted" : ""));
                QString text;
                for (const QStringList& cells : lines)
                    text += csvLine(cells, delimiter, quoteAll);
                writeFile(file, encoded(text, e.encoding, e.bom));
                // Opened without settings, so encoding, delimiter and header are all detected.
                const ImportFile looked(QString::fromStdString(file.string()));
                EXPECT_EQ(looked.encoding(), e.encoding);
                EXPECT_EQ(looked.delimiter(), delimiter);
                EXPECT_TRUE(looked.hasHeader());
                const ImportSummary s = importInto(db, file);
                EXPECT_EQ(s.added, 3);
                EXPECT_EQ(s.rejected, 0);
                EXPECT_EQ(stored(db), expected);
                db.execute("DELETE FROM TSPR");
            }
        }
    }
}

TEST(ExchangeImportTest, VCardsOfEachVersionStoreTheExactBytes) {
    testsupport::TestDatabase db;
    const fs::path file = db.dir() / "in.vcf";
    // Only the first 40 Base64 characters of the photo go on its line; the rest follows a CR LF
    // and a space, a folded line that the import must join.
    const std::string jpeg = std::string("\xFF\xD8\xFF\xE0", 4) + std::string(100, 'p');
    const QByteArray b64 = QByteArray::fromStdString(jpeg).toBase64();
    // Cards of versions 2.1, 3.0 and 4.0: a quoted-printable Windows-1251 name, an address whose
    // escaped commas separate street, house and flat, a category that sets the RABOTA group, and a
    // phone given as a tel: URI.
    writeFile(file,
              "BEGIN:VCARD\r\nVERSION:2.1\r\n"
              "N;CHARSET=WINDOWS-1251;ENCODING=QUOTED-PRINTABLE:=C8=E2=E0=ED=EE=E2;=C8.=C8.;;;\r\n"
              "TEL;HOME:12345\r\nEND:VCARD\r\n"
              "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Петрова А.\r\nTEL:23456\r\n"
              "ADR:;;Мира\\, д. 3\\, кв. 7;;;;\r\nCATEGORIES:Работа\r\nPHOTO;ENCODING=b;TYPE=JPEG:" +
                  b64.left(40).toStdString() + "\r\n " + b64.mid(40).toStdString() +
                  "\r\nEND:VCARD\r\n"
                  "BEGIN:VCARD\r\nVERSION:4.0\r\nFN:Сидоров\r\nTEL;VALUE=uri:tel:34567\r\nNOTE:заметка\r\n"
                  "END:VCARD\r\n");
    const ImportSummary s = importInto(db, file);
    EXPECT_EQ(s.added, 3);
    Row second = row({"23456", "Петрова А.", "Мира", "3", "7", nullptr}, {0, 1, 0, 0});
    second.hasPhoto = true;
    EXPECT_EQ(stored(db),
              (std::vector<Row>{row({"12345", "Иванов И.И."}), second,
                                row({"34567", "Сидоров", nullptr, nullptr, nullptr, "заметка"})}));
    EXPECT_EQ(
        db.photo(static_cast<std::int32_t>(db.queryInt("SELECT PID FROM TSPR WHERE N_TELEFONA = '23456'"))),
        jpeg);

    // The district program takes neither photos nor groups.
    db.execute("DELETE FROM TSPR");
    // With groups and photos off, the second card keeps its texts but stores zero groups and no
    // photo.
    ImportOptions district;
    district.withGroups = false;
    district.withPhoto = false;
    importInto(db, file, district);
    EXPECT_EQ(stored(db)[1], row({"23456", "Петрова А.", "Мира", "3", "7", nullptr}));
}

// Three rows: one matching the stored subscriber, a new one, and a repeat of that new one further
// down the file.
TEST(ExchangeImportTest, DuplicatesInEachMode) {
    const std::string text = "Телефон;ФИО;Улица;Пометки;Работа\r\n"
                             "12345;Иванов И.И.;;новое;1\r\n" // the one in the directory
                             "77777;Новый;Садовая;;\r\n"      // new
                             "77777;Новый;;ещё;\r\n";         // an earlier row of the file
    struct Case {
        Duplicates mode;
        qint64 added, updated, skipped;
        std::vector<Row> rows;
    };
    // Skip stores only the new row; Add stores all three; Update adds the new row and then merges
    // both duplicates, the repeat into the row just added from the file.
    const Case cases[] = {
        {Duplicates::Skip,
         1,
         0,
         2,
         {row({"12345", "Иванов И.И.", "Ленина", nullptr, nullptr, "старое"}),
          row({"77777", "Новый", "Садовая"})}},
        {Duplicates::Add,
         3,
         0,
         0,
         {row({"12345", "Иванов И.И.", "Ленина", nullptr, nullptr, "старое"}),
          row({"12345", "Иванов И.И.", nullptr, nullptr, nullptr, "новое"}, {0, 1, 0, 0}),
          row({"77777", "Новый", "Садовая"}), row({"77777", "Новый", nullptr, nullptr, nullptr, "ещё"})}},
        // An empty cell never overwrites: the street stays.
        {Duplicates::Update,
         1,
         2,
         0,
         {row({"12345", "Иванов И.И.", "Ленина", nullptr, nullptr, "новое"}, {0, 1, 0, 0}),
          row({"77777", "Новый", "Садовая", nullptr, nullptr, "ещё"})}},
    };
    for (const Case& c : cases) {
        testsupport::TestDatabase db;
        // The subscriber already stored, with street "Ленина" and notes "старое".
        db.insert({{1, cp1251("12345"), cp1251("Иванов И.И."), cp1251("Ленина"), {}, {}, cp1251("старое")}});
        const fs::path file = db.dir() / "dup.csv";
        writeFile(file, cp1251(text));
        ImportOptions options;
        options.duplicates = c.mode;
        // The dry run must report the same counts as the real run; had it stored anything, the
        // real run would have met more duplicates and the rows would differ.
        const ImportSummary dry = importInto(db, file, options, {}, false);
        const ImportSummary s = importInto(db, file, options);
        for (const ImportSummary& x : {dry, s}) {
            EXPECT_EQ(x.added, c.added) << static_cast<int>(c.mode);
            EXPECT_EQ(x.updated, c.updated) << static_cast<int>(c.mode);
            EXPECT_EQ(x.duplicatesSkipped, c.skipped) << static_cast<int>(c.mode);
        }
        EXPECT_TRUE(s.stored);
        EXPECT_EQ(stored(db), c.rows) << static_cast<int>(c.mode);
    }
}

TEST(ExchangeImportTest, ValuesThatDoNotFitAreListedOrCut) {
    testsupport::TestDatabase db;
    const fs::path file = db.dir() / "long.csv";
    writeFile(file, "Phone,Name,Notes\n"
                    "1234567,Long Phone,\n"
                    "11111,Ok,\n"
                    "22222,Euro \xE2\x82\xAC and \xE2\x98\x8E,\n" // € fits, ☎ does not
                    "33333,Extra,x,surplus\n");
    const ImportSummary listed = importInto(db, file);
    EXPECT_EQ(listed.added, 1);
    EXPECT_EQ(listed.rejected, 3);
    ASSERT_EQ(listed.rejects.size(), 3u);
    EXPECT_EQ(listed.rejects[0].line, 2);
    EXPECT_EQ(listed.rejects[0].reason, QStringLiteral("Телефон: 7 зн., в справочнике помещается 5"));
    EXPECT_EQ(listed.rejects[0].text, QStringLiteral("1234567,Long Phone,"));
    EXPECT_EQ(listed.rejects[1].line, 4);
    EXPECT_TRUE(listed.rejects[1].reason.contains(QStringLiteral("U+260E")));
    EXPECT_EQ(listed.rejects[2].line, 5);
    // Each reject appears as a "# строка N: reason" line followed by the line's original text.
    EXPECT_EQ(rejectedText(listed), QStringLiteral("# строка 2: Телефон: 7 зн., в справочнике помещается 5\n"
                                                   "1234567,Long Phone,\n") +
                                        QStringLiteral("# строка 4: ") + listed.rejects[1].reason +
                                        QStringLiteral("\n22222,Euro € and ☎,\n# строка 5: ") +
                                        listed.rejects[2].reason +
                                        QStringLiteral("\n33333,Extra,x,surplus\n"));
    EXPECT_EQ(stored(db), (std::vector<Row>{row({"11111", "Ok"})}));

    db.execute("DELETE FROM TSPR");
    // Cutting instead: the phone keeps its first five characters, the unencodable character and
    // the space before it go, and the surplus cell is dropped, which makes three cut rows and no
    // rejects.
    ImportOptions cut;
    cut.cutValues = true;
    const ImportSummary s = importInto(db, file, cut);
    EXPECT_EQ(s.added, 4);
    EXPECT_EQ(s.cutRows, 3);
    EXPECT_EQ(s.rejected, 0);
    EXPECT_EQ(stored(db), (std::vector<Row>{row({"12345", "Long Phone"}), row({"11111", "Ok"}),
                                            row({"22222", "Euro € and"}),
                                            row({"33333", "Extra", nullptr, nullptr, nullptr, "x"})}));
}

TEST(ExchangeImportTest, CancelOrFailureInTheMiddleLeavesTheDirectoryAsItWas) {
    testsupport::TestDatabase db;
    db.insert({{1, cp1251("10000"), cp1251("Был"), {}, {}, {}, {}}});
    const fs::path file = db.dir() / "many.csv";
    std::string text = "Телефон;ФИО\r\n";
    for (int i = 0; i < 500; ++i)
        text += std::to_string(20000 + i) + ";Абонент " + std::to_string(i) + "\r\n";
    writeFile(file, cp1251(text));
    const std::vector<Row> before = stored(db);

    int calls = 0;
    // The callback allows two calls and refuses the third, so the import stops after exactly three
    // calls and stores nothing.
    EXPECT_THROW(importInto(db, file, {}, {}, true, [&](qint64) { return ++calls < 3; }), ImportCancelled);
    EXPECT_EQ(calls, 3);
    EXPECT_EQ(stored(db), before);

    // The 300th row breaks a rule of the table.
    db.execute(
        "ALTER TABLE TSPR ADD CONSTRAINT NO_20299 CHECK (N_TELEFONA IS NULL OR N_TELEFONA <> '20299')");
    EXPECT_THROW(importInto(db, file), fb::Error);
    EXPECT_EQ(stored(db), before);
    db.execute("ALTER TABLE TSPR DROP CONSTRAINT NO_20299");
    // With the rule gone all 500 rows go in beside the one already stored, 501 in all.
    EXPECT_EQ(importInto(db, file).added, 500);
    EXPECT_EQ(stored(db).size(), 501u);
    // New keys follow the generator: a new row of the grid would not collide.
    EXPECT_GE(db.queryInt("SELECT gen_id(GEN_PID, 0) FROM RDB$DATABASE"),
              db.queryInt("SELECT MAX(PID) FROM TSPR"));
}

TEST(ExchangeImportTest, MalformedFilesAreRefusedWithTheReason) {
    testsupport::TestDatabase db;
    struct Case {
        const char* name;
        std::string bytes;
        QString message; // a part of it
    };
    const Case cases[] = {
        {"empty", "", "пуст"},
        {"binary garbage",
         std::string("\x7F"
                     "ELF\x02\x01\x01") +
             std::string(100, '\0') + "\x03>",
         "не текстовый"},
        {"unterminated quote", "a;b\r\n\"c;d\r\ne;f\r\n", "Строка 2: кавычка не закрыта"},
        {"card without end", "BEGIN:VCARD\r\nFN:A\r\n", "Строка 1: карточка без END:VCARD"},
    };
    for (const Case& c : cases) {
        const fs::path file = db.dir() / "bad.txt";
        writeFile(file, c.bytes);
        try {
            importInto(db, file);
            ADD_FAILURE() << c.name << ": no error";
        } catch (const ExchangeError& e) {
            EXPECT_TRUE(e.message().contains(c.message)) << c.name << ": " << e.message().toStdString();
        }
        EXPECT_TRUE(stored(db).empty()) << c.name;
    }
    // A missing file is refused when opened, before any import runs.
    EXPECT_THROW(ImportFile(QString::fromStdString((db.dir() / "missing.csv").string())), ExchangeError);
    try {
        ImportFile folder(QString::fromStdString(db.dir().string()));
        ADD_FAILURE() << "a folder was read";
    } catch (const ExchangeError& e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("папка")));
    }
    // Skipped as root, whom file permissions do not stop.
    if (::geteuid() != 0) {
        const fs::path locked = db.dir() / "locked.csv";
        writeFile(locked, "a;b\n");
        fs::permissions(locked, fs::perms::none);
        EXPECT_THROW(ImportFile(QString::fromStdString(locked.string())), ExchangeError);
    }

    // Rows of different lengths: short ones are padded, long ones with more filled cells are listed.
    const fs::path ragged = db.dir() / "ragged.csv";
    writeFile(ragged, "Телефон;ФИО;Пометки\n11111\n22222;Б;;;\n33333;В;x;лишнее\n");
    // The encoding is forced to UTF-8 instead of detected.
    const ImportSummary s = importInto(db, ragged, {}, {Encoding::Utf8, {}, {}, {}});
    EXPECT_EQ(s.added, 2);
    EXPECT_EQ(s.rejected, 1);
    EXPECT_EQ(s.rejects.at(0).line, 4);
}

// Exports four subscribers, one with a photo and some with missing fields, imports them into an
// empty database and exports again; each format must give byte-identical files.
TEST(ExchangeRoundTripTest, ExportImportExportGivesTheSameFile) {
    testsupport::TestDatabase source;
    const std::string jpeg = std::string("\xFF\xD8\xFF\xE0", 4) + std::string(3000, 'q');
    source.insert({
        {1, cp1251("12345"), cp1251("Иванов И.И."), cp1251("Ленина"), cp1251("5"), cp1251("12"),
         cp1251("врач; \"Скорая\""), 1, 0, 1, 0, jpeg},
        {2, {}, cp1251("Ёлкина"), {}, {}, {}, cp1251("a,b"), 0, 1, 0, 1, {}},
        {3, cp1251("00001"), cp1251("Щукин Пётр"), cp1251("8 Марта"), cp1251("1а"), {}, {}, 0, 0, 0, 0, {}},
        {4, cp1251("555"), {}, cp1251("пр. Мира"), {}, cp1251("7"), {}, 0, 0, 0, 0, {}},
    });
    for (const ExportFormat format : {ExportFormat::Csv1251, ExportFormat::CsvUtf8, ExportFormat::VCard}) {
        SCOPED_TRACE(exportFormatCaption(format).toStdString());
        const fs::path first = source.dir() / "first";
        EXPECT_EQ(exportFrom(source, first, format), 4);
        testsupport::TestDatabase empty;
        const ImportSummary s = importInto(empty, first);
        EXPECT_EQ(s.added, 4);
        EXPECT_EQ(s.rejected, 0);
        const fs::path second = empty.dir() / "second";
        exportFrom(empty, second, format);
        EXPECT_EQ(readFile(first), readFile(second));
        // The CSV header shown below has no photo column, so only the vCard copy is compared row
        // by row; both are sorted by phone because their keys follow the order of the file, not
        // the source's PIDs.
        if (format == ExportFormat::VCard) {
            auto copied = stored(empty);
            auto original = stored(source);
            const auto byPhone = [](const Row& a, const Row& b) { return a.texts[0] < b.texts[0]; };
            std::sort(copied.begin(), copied.end(), byPhone);
            std::sort(original.begin(), original.end(), byPhone);
            EXPECT_EQ(copied, original);
        }
    }
    const fs::path csv = source.dir() / "excel.csv";
    exportFrom(source, csv, ExportFormat::Csv1251);
    // No name sorts first.
    const std::string head =
        cp1251("Телефон;ФИО;Улица;Дом;Квартира;Пометки;Друзья;Работа;Родственники;Учеба\r\n"
               "555;;пр. Мира;;7;;0;0;0;0\r\n;Ёлкина;;;;a,b;0;");
    EXPECT_EQ(readFile(csv).substr(0, head.size()), head);
    const fs::path utf8 = source.dir() / "utf8.csv";
    exportFrom(source, utf8, ExportFormat::CsvUtf8);
    EXPECT_EQ(readFile(utf8).substr(0, 3), "\xEF\xBB\xBF");
    // A cell holding the delimiter and quotes is quoted with its quotes doubled.
    EXPECT_NE(readFile(utf8).find("\"врач; \"\"Скорая\"\"\""), std::string::npos);
}

namespace {

// exitCode stays -1 when the pipes cannot be made or the child does not exit normally.
struct ToolRun {
    int exitCode = -1;
    std::string out;
    std::string err;
};

// Reads until end of file, which comes only once every write end is closed, then closes the read
// end.
std::string drain(int fd) {
    std::string s;
    char buffer[512];
    ssize_t n;
    while ((n = ::read(fd, buffer, sizeof buffer)) > 0)
        s.append(buffer, static_cast<std::size_t>(n));
    ::close(fd);
    return s;
}

// Forks and runs the tool with its standard output and error on two pipes; O_CLOEXEC keeps the
// original pipe descriptors out of the executed program, while the dup2 copies on 1 and 2 stay
// open, and 127 is the exit code if execv fails.
ToolRun zarvikDb(const std::vector<std::string>& args) {
    int out[2];
    int err[2];
    if (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0)
        return {};
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(out[1], STDOUT_FILENO);
        ::dup2(err[1], STDERR_FILENO);
        std::vector<char*> argv{const_cast<char*>(ZARVIK_DB_PATH)};
        for (const std::string& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        ::execv(ZARVIK_DB_PATH, argv.data());
        ::_exit(127);
    }
    ::close(out[1]);
    ::close(err[1]);
    // The parent closed its write ends above, so both reads end when the child exits.
    ToolRun run;
    run.err = drain(err[0]); // small enough for the pipe while stdout waits
    run.out = drain(out[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    // WEXITSTATUS only when the child exited normally; a child killed by a signal reports -1.
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

} // namespace

TEST(ExchangeToolTest, ImportAndExportVerbs) {
    testsupport::TestDatabase db;
    const fs::path file = db.dir() / "in.csv";
    writeFile(file, "ФИО,Телефон\nИванов,11111\nПетров,1234567\n");

    const ToolRun dry = zarvikDb({"import", db.path(), file.string(), "--dry-run"});
    EXPECT_EQ(dry.exitCode, 0) << dry.err;
    EXPECT_EQ(dry.out, file.string() +
                           " (CSV, UTF-8, ','): 1 added, 0 updated, 0 duplicates skipped, 1 rejected, "
                           "0 cut; dry run, nothing stored\n");
    EXPECT_EQ(dry.err, file.string() + ":3: Телефон: 7 зн., в справочнике помещается 5\n");
    EXPECT_TRUE(stored(db).empty());

    // With --cut the long phone is stored as its first five digits, 12345.
    const ToolRun cut = zarvikDb({"import", db.path(), file.string(), "--cut", "--encoding", "utf-8"});
    EXPECT_EQ(cut.exitCode, 0) << cut.err;
    EXPECT_EQ(stored(db), (std::vector<Row>{row({"11111", "Иванов"}), row({"12345", "Петров"})}));

    const fs::path out = db.dir() / "out.vcf";
    const ToolRun exported = zarvikDb({"export", db.path(), out.string(), "--format", "vcard"});
    EXPECT_EQ(exported.exitCode, 0) << exported.err;
    EXPECT_EQ(exported.out, out.string() + ": 2 subscribers (vCard 3.0)\n");
    EXPECT_NE(readFile(out).find("FN:Петров\r\n"), std::string::npos);

    const fs::path pdf = db.dir() / "book.pdf";
    const ToolRun book = zarvikDb({"pdf", db.path(), pdf.string()});
    EXPECT_EQ(book.exitCode, 0) << book.err;
    EXPECT_EQ(book.out, pdf.string() + ": 2 subscribers, 1 pages\n");
    const fs::path txt = db.dir() / "book.txt";
    // Needs pdftotext on the PATH to check the PDF's text.
    ASSERT_EQ(std::system(("pdftotext " + pdf.string() + " " + txt.string()).c_str()), 0);
    const std::string text = readFile(txt);
    EXPECT_NE(text.find("Телефонный справочник на"), std::string::npos) << text;
    EXPECT_NE(text.find("Иванов"), std::string::npos) << text;
    EXPECT_NE(text.find("12345"), std::string::npos) << text;

    const ToolRun missing = zarvikDb({"import", db.path(), (db.dir() / "nope.csv").string()});
    // A missing input file gives exit code 1, a bad option value gives 2, and neither stores
    // anything: the two rows remain.
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_NE(missing.err.find("не найден"), std::string::npos) << missing.err;
    const ToolRun usage = zarvikDb({"import", db.path(), file.string(), "--duplicates", "merge"});
    EXPECT_EQ(usage.exitCode, 2);
    EXPECT_NE(usage.err.find("--duplicates wants skip, add or update"), std::string::npos);
    EXPECT_EQ(stored(db).size(), 2u);
}
