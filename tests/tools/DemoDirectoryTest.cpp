/*
 * Tests the demo subscriber directory from end to end. A suite fixture fills one Firebird database
 * with the demo options once, reads every TSPR row back ordered by FIO, and its tests check keys,
 * the key generator, group flags, JPEG photos, Russian name order, refusal of a second fill and
 * the printed listing. Helpers decode stored photos through libjpeg, whose error handler jumps
 * back instead of exiting, and build a collation key from CP1251 names. Other tests drive the
 * subscriber generator on its own, and creation and filling stopped by a callback.
 */
#include "dataset/Cp1251.h"
#include "fbclient/FbAttachment.h"
#include "fbclient/FbBlob.h"
#include "fbclient/FbError.h"
#include "fbclient/FbStatement.h"
#include "fbclient/FbTransaction.h"
#include "tests/support/TempDir.h"
#include "tools/DirectoryFill.h"
#include "tools/DirectoryPrinter.h"
#include "tools/DirectorySchema.h"
#include "tools/Interruption.h"
#include "tools/SubscriberGenerator.h"

#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QString>

#include <cstdio>
#include <jpeglib.h>

#include <algorithm>
#include <csetjmp>
#include <memory>
#include <optional>
#include <set>
#include <sstream>

using tools::ColumnLimits;
using tools::Subscriber;

namespace {

// One TSPR row as read back: SQL NULL text becomes nullopt, and groups holds DRUGI, RABOTA,
// RODICHI and UCHEBA in that order.
struct StoredRow {
    int pid = 0;
    std::optional<std::string> phone, name, street, house, flat, notes;
    std::array<std::int64_t, 4> groups{};
    std::optional<std::string> photo;
};

std::vector<StoredRow> readAll(const std::string& path) {
    fb::Attachment att = tools::DirectoryDatabase::attach(path);
    // Read-only concurrency transaction, so every row comes from one snapshot of the table.
    fb::Transaction tr(att, {"read", "nowait", "concurrency"});
    fb::Statement st(
        att, tr,
        "SELECT PID, N_TELEFONA, FIO, ULICA, N_DOMA, N_KVARTIRI, POMETKI, DRUGI, RABOTA, RODICHI, "
        "UCHEBA, FOTO FROM TSPR ORDER BY FIO");
    // Keeps NULL and the empty string apart, which the generator tests rely on when counting
    // absent values.
    auto text = [&](unsigned c) -> std::optional<std::string> {
        if (st.isNull(c))
            return std::nullopt;
        return std::string(st.getText(c));
    };
    std::vector<StoredRow> rows;
    st.openCursor(tr);
    while (st.fetch()) {
        StoredRow r;
        r.pid = static_cast<int>(st.getInt(0));
        r.phone = text(1);
        r.name = text(2);
        r.street = text(3);
        r.house = text(4);
        r.flat = text(5);
        r.notes = text(6);
        // Columns 7 to 10 are the four group flags, read as integers so a value other than 0 or 1
        // still shows up.
        for (unsigned g = 0; g < 4; ++g)
            r.groups[g] = st.getInt(7 + g);
        // FOTO is read only when not NULL; otherwise photo stays nullopt and the photo test skips
        // the row.
        if (!st.isNull(11))
            r.photo = fb::readBlob(att, tr, st.getBlobId(11));
        rows.push_back(std::move(r));
    }
    return rows;
}

// A default value, with ok false and zero sizes, is what a failed decode returns.
struct Decoded {
    bool ok = false;
    unsigned width = 0, height = 0, components = 0;
};

// base must stay the first member: libjpeg hands back a pointer to it, and jpegFailed casts that
// pointer to the whole struct to reach jump.
struct JpegErrors {
    jpeg_error_mgr base;
    std::jmp_buf jump;
};

// Replaces libjpeg's default error_exit, which ends the process, with a jump back to the setjmp in
// decodeJpeg.
[[noreturn]] void jpegFailed(j_common_ptr info) {
    std::longjmp(reinterpret_cast<JpegErrors*>(info->err)->jump, 1);
}

// Decodes every scanline, so a broken image fails here and not only in its header.
Decoded decodeJpeg(const std::string& bytes) {
    jpeg_decompress_struct cinfo;
    JpegErrors err;
    cinfo.err = jpeg_std_error(&err.base);
    err.base.error_exit = jpegFailed;
    Decoded out;
    // setjmp returns 0 when first called and 1 when jpegFailed jumps here, so any libjpeg error
    // frees the decompressor and yields ok false.
    if (setjmp(err.jump)) {
        jpeg_destroy_decompress(&cinfo);
        return Decoded{};
    }
    jpeg_create_decompress(&cinfo);
    // The source reads straight from the string's buffer, which must outlive the whole decode.
    jpeg_mem_src(&cinfo, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
    jpeg_read_header(&cinfo, TRUE);
    jpeg_start_decompress(&cinfo);
    out.width = cinfo.output_width;
    out.height = cinfo.output_height;
    out.components = static_cast<unsigned>(cinfo.output_components);
    // The line comes from libjpeg's own pool: a longjmp must not skip a destructor.
    JSAMPARRAY line = (*cinfo.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&cinfo), JPOOL_IMAGE,
                                                 out.width * out.components, 1);
    while (cinfo.output_scanline < cinfo.output_height)
        jpeg_read_scanlines(&cinfo, line, 1);
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    // A decode that libjpeg completes but with warnings, such as recoverable corrupt data, still
    // counts as failed.
    out.ok = err.base.num_warnings == 0;
    return out;
}

// Russian dictionary order as PXW_CYRL gives it: case ignored, ё a letter of its own after е,
// blanks and punctuation before letters.
std::u16string sortKey(const std::string& cp1251Bytes) {
    static const QString kAlphabet = QString::fromUtf8("абвгдеёжзийклмнопрстуфхцчшщъыьэюя");
    std::u16string key;
    for (QChar c : Cp1251::decode(cp1251Bytes).toLower()) {
        const qsizetype letter = kAlphabet.indexOf(c);
        // Letters map to 0x1000 plus their place, above every other code below 0x1000, so blanks
        // and punctuation sort first; ё at index 6 becomes 0x1006, between е (0x1005) and ж
        // (0x1007).
        key += letter >= 0 ? static_cast<char16_t>(0x1000 + letter) : c.unicode();
    }
    return key;
}

class DemoDirectory : public ::testing::Test {
protected:
    // The directory must exist before path() is used, and the rows are read once right after the
    // fill for all tests to compare against.
    static void SetUpTestSuite() {
        s_dir = std::make_unique<testsupport::TempDir>();
        tools::fillDirectory(path(), tools::demoOptions());
        s_rows = std::make_unique<std::vector<StoredRow>>(readAll(path()));
    }
    static void TearDownTestSuite() {
        // Rows are released before the directory, so the temporary files are removed last.
        s_rows.reset();
        s_dir.reset();
    }
    static std::string path() { return s_dir->file("demo.fdb").string(); }
    static const std::vector<StoredRow>& rows() { return *s_rows; }

    // Filled once: every test reads the same demo directory.
    inline static std::unique_ptr<testsupport::TempDir> s_dir;
    inline static std::unique_ptr<std::vector<StoredRow>> s_rows;
};

} // namespace

TEST_F(DemoDirectory, HoldsTheDemoCountWithDistinctKeysAndGeneratorPastThem) {
    const int count = tools::demoOptions().count;
    ASSERT_EQ(rows().size(), static_cast<std::size_t>(count));
    std::set<int> pids;
    for (const auto& r : rows())
        pids.insert(r.pid);
    EXPECT_EQ(pids.size(), rows().size());
    // With count distinct keys, a first key of 1 and a last key of count means the keys run
    // 1..count without gaps.
    EXPECT_EQ(*pids.begin(), 1);
    EXPECT_EQ(*pids.rbegin(), count);

    fb::Attachment att = tools::DirectoryDatabase::attach(path());
    fb::Transaction tr(att, {"read", "nowait", "concurrency"});
    // gen_id with increment 0 reads the generator without advancing it; it must equal count so the
    // programs' next key follows the filled rows.
    EXPECT_EQ(fb::queryInt(att, tr, "SELECT gen_id(GEN_PID, 0) FROM RDB$DATABASE"), count);
}

TEST_F(DemoDirectory, SomeButNotAllSubscribersAreInGroups) {
    int inGroups = 0;
    for (const auto& r : rows()) {
        for (std::int64_t g : r.groups)
            ASSERT_TRUE(g == 0 || g == 1) << "PID " << r.pid;
        // The comparison adds 0 or 1, so a subscriber counts once however many groups it is in.
        inGroups += std::count(r.groups.begin(), r.groups.end(), 1) > 0;
    }
    // Between a twentieth and a third of all rows; for 1000 rows, more than 50 and fewer than 333.
    EXPECT_GT(inGroups, static_cast<int>(rows().size()) / 20);
    EXPECT_LT(inGroups, static_cast<int>(rows().size()) / 3);
}

TEST_F(DemoDirectory, PhotosAreWholeJpegPortraits) {
    int photos = 0;
    for (const auto& r : rows()) {
        if (!r.photo)
            continue;
        ++photos;
        ASSERT_GE(r.photo->size(), 3u);
        // A JPEG starts with the SOI marker FF D8 followed by the FF of the next marker.
        EXPECT_EQ(r.photo->substr(0, 3), std::string("\xFF\xD8\xFF")) << "PID " << r.pid;
        const Decoded image = decodeJpeg(*r.photo);
        EXPECT_TRUE(image.ok) << "PID " << r.pid;
        EXPECT_EQ(image.width, 130u);
        EXPECT_EQ(image.height, 130u);
        EXPECT_EQ(image.components, 3u);
    }
    EXPECT_EQ(photos, tools::demoOptions().photos);
}

TEST_F(DemoDirectory, OrderByNameIsRussianAlphabetical) {
    std::vector<std::u16string> keys;
    for (const auto& r : rows()) {
        ASSERT_TRUE(r.name) << "PID " << r.pid;
        keys.push_back(sortKey(*r.name));
    }
    // is_sorted_until points at the first key smaller than the one before it, and its offset is
    // the row reported.
    const auto unsorted = std::is_sorted_until(keys.begin(), keys.end());
    EXPECT_EQ(unsorted, keys.end()) << "out of order at row " << (unsorted - keys.begin());
}

TEST_F(DemoDirectory, SecondFillIsRefusedAndChangesNothing) {
    EXPECT_THROW(tools::fillDirectory(path(), tools::demoOptions()), fb::Error);
    // The stored row count must still match the count read right after the first fill.
    EXPECT_EQ(readAll(path()).size(), rows().size());
}

TEST_F(DemoDirectory, PrintShowsEveryRowInUtf8) {
    fb::Attachment att = tools::DirectoryDatabase::attach(path());
    std::ostringstream out;
    tools::printDirectory(att, out);

    std::vector<std::string> lines;
    std::istringstream in(out.str());
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    // Header, rule, one line per subscriber, count.
    ASSERT_EQ(lines.size(), rows().size() + 3);
    EXPECT_EQ(lines.back(), std::to_string(rows().size()) + " subscribers");
    const QString first = QString::fromUtf8(lines[2]);
    EXPECT_TRUE(first.contains(Cp1251::decode(*rows().front().name))) << lines[2];
}

// The generator alone, over many more rows than the demo: every text must fit its column, since the
// database would refuse the whole fill.
TEST(SubscriberGenerator, TextsFitTheirColumnsAndLookLikeADirectory) {
    // A capitalised surname, a space, then two initials, each followed by a dot.
    const QRegularExpression person(QString::fromUtf8("^[А-ЯЁ][а-яё]+ [А-ЯЁ]\\.[А-ЯЁ]\\.$"));
    const QRegularExpression phone(QStringLiteral("^[0-9]{5}$"));
    tools::SubscriberGenerator gen;
    int people = 0, nullPhones = 0, nullFlats = 0, nullNotes = 0;
    const int n = 20000;
    for (int i = 0; i < n; ++i) {
        const Subscriber s = gen.next();
        ASSERT_TRUE(s.name && !s.name->empty());
        EXPECT_LE(s.name->size(), ColumnLimits::kName);
        // value_or("") counts an absent value as length zero, so only present texts are checked
        // against the column.
        EXPECT_LE(s.street.value_or("").size(), ColumnLimits::kStreet);
        EXPECT_LE(s.house.value_or("").size(), ColumnLimits::kHouse);
        EXPECT_LE(s.flat.value_or("").size(), ColumnLimits::kFlat);
        EXPECT_LE(s.notes.value_or("").size(), ColumnLimits::kNotes);
        if (s.phone) {
            EXPECT_TRUE(phone.match(QString::fromLatin1(*s.phone)).hasMatch()) << *s.phone;
        }
        people += person.match(Cp1251::decode(*s.name)).hasMatch();
        nullPhones += !s.phone;
        nullFlats += !s.flat;
        nullNotes += !s.notes;
        // Stops at the first row that broke a check, naming it, instead of repeating failures over
        // 20000 rows.
        if (::testing::Test::HasFailure())
            FAIL() << "row " << i << ": " << Cp1251::decode(*s.name).toStdString();
    }
    EXPECT_GT(people, n * 9 / 10);
    EXPECT_GT(nullPhones, 0);
    // More than half the rows must lack a flat and more than half must lack notes, while only some
    // need to lack a phone.
    EXPECT_GT(nullFlats, n / 2);
    EXPECT_GT(nullNotes, n / 2);
}

TEST(SubscriberGenerator, SameSeedSameRows) {
    // a and b are built alike and must produce identical rows; other, built with 7, must differ by
    // name at least once in 100 rows.
    tools::SubscriberGenerator a, b, other(7);
    bool differs = false;
    for (int i = 0; i < 100; ++i) {
        const Subscriber x = a.next(), y = b.next(), z = other.next();
        ASSERT_EQ(x.name, y.name);
        ASSERT_EQ(x.phone, y.phone);
        ASSERT_EQ(x.street, y.street);
        ASSERT_EQ(x.notes, y.notes);
        ASSERT_EQ(x.groups, y.groups);
        differs = differs || x.name != z.name;
    }
    EXPECT_TRUE(differs);
}

// A creation stopped between its steps deletes the new file: half a schema would only be refused
// later, by the programs.
TEST(StoppedCreation, LeavesNoFile) {
    // The callback returns true only on ask number stepsDone+1; for stepsDone 1 the first ask
    // gives false (0 != 1) and the second gives true.
    for (int stepsDone = 0; stepsDone < 3; ++stepsDone) {
        const testsupport::TempDir dir;
        const std::string path = dir.file("stopped.fdb").string();
        int asked = 0;
        EXPECT_THROW(tools::DirectoryDatabase::create(path, [&] { return asked++ == stepsDone; }),
                     tools::Interrupted);
        EXPECT_FALSE(std::filesystem::exists(path)) << "stopped after " << stepsDone << " steps";
    }
}

// A fill stopped in its third batch keeps the two batches committed before as a whole directory: the
// programs' next key follows them and the name index, left out while filling, is active again.
TEST(StoppedFill, KeepsTheCommittedBatchesAsAWholeDirectory) {
    const testsupport::TempDir dir;
    const std::string path = dir.file("stopped.fdb").string();
    tools::FillOptions options;
    options.count = 20000;
    options.commitEvery = 1000;
    int asked = 0;
    // Asks past 2500 request a stop; with 1000 rows per commit, the test expects 2000 rows
    // returned.
    options.stopRequested = [&] { return ++asked > 2500; };
    EXPECT_EQ(tools::fillDirectory(path, options), 2000);

    const std::vector<StoredRow> rows = readAll(path);
    ASSERT_EQ(rows.size(), 2000u);
    fb::Attachment att = tools::DirectoryDatabase::attach(path);
    fb::Transaction tr(att, {"read", "nowait", "concurrency"});
    EXPECT_EQ(fb::queryInt(att, tr, "SELECT MAX(PID) FROM TSPR"), 2000);
    // The generator must equal the committed maximum, not a value reached in the abandoned batch.
    EXPECT_EQ(fb::queryInt(att, tr, "SELECT gen_id(GEN_PID, 0) FROM RDB$DATABASE"), 2000);
    // RDB$INDEX_INACTIVE may be NULL, which COALESCE maps to 0, meaning active.
    EXPECT_EQ(fb::queryInt(att, tr,
                           "SELECT COALESCE(RDB$INDEX_INACTIVE, 0) FROM RDB$INDICES "
                           "WHERE RDB$INDEX_NAME = 'TSPR_FIO'"),
              0);
}
