// Two workplaces on one database file: this data module and another one, each with its own
// attachment and transaction. A post writes only what its edit changed and refuses to overwrite a
// column the other changed since the row was read.
#include "data/DataModule2.h"
#include "dataset/Cp1251.h"
#include "dataset/DbDataSet.h"
#include "dataset/DbError.h"
#include "dataset/DbField.h"
#include "dataset/UpdateSql.h"
#include "fbclient/FbAttachment.h"
#include "fbclient/FbBlob.h"
#include "fbclient/FbStatement.h"
#include "fbclient/FbTransaction.h"
#include "tests/support/StreamEnd.h"
#include "tests/support/TestDatabase.h"
#include "tools/DirectorySchema.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

using testsupport::cp1251;
using testsupport::RawSubscriber;
using State = DbDataSet::State;

namespace {

const std::vector<std::string> kColumns = {"N_TELEFONA", "FIO",     "ULICA", "N_DOMA",
                                           "N_KVARTIRI", "POMETKI", "DRUGI", "RABOTA",
                                           "RODICHI",    "UCHEBA",  "FOTO"};

// Column -> value: text in UTF-8, a flag as digits, a photo's bytes; nullopt for NULL.
using Row = std::map<std::string, std::optional<std::string>>;

const Row kInitial = {{"N_TELEFONA", "11111"},
                      {"FIO", "Иванов И.И."},
                      {"ULICA", "Ленина"},
                      {"N_DOMA", "1"},
                      {"N_KVARTIRI", "2"},
                      {"POMETKI", "старое"},
                      {"DRUGI", "1"},
                      {"RABOTA", "0"},
                      {"RODICHI", "0"},
                      {"UCHEBA", "0"},
                      {"FOTO", "\xFF\xD8 first photo"}};

bool isFlag(const std::string& column) {
    return column == "DRUGI" || column == "RABOTA" || column == "RODICHI" || column == "UCHEBA";
}

void assign(DbDataSet& ds, const Row& changes) {
    for (const auto& [column, value] : changes) {
        DbField& field = ds.fieldByName(QString::fromStdString(column));
        if (column == "FOTO")
            field.setBytes(value ? QByteArray::fromStdString(*value) : QByteArray());
        else if (isFlag(column))
            field.setAsInteger(std::stoi(*value));
        else
            field.setAsString(value ? QString::fromStdString(*value) : QString());
    }
}

// What the dataset shows for the current row, in the same terms.
Row shown(DbDataSet& ds) {
    Row out;
    for (const auto& column : kColumns) {
        DbField* field = ds.findField(QString::fromStdString(column));
        if (!field)
            continue;
        if (field->isNull())
            out[column] = std::nullopt;
        else if (column == "FOTO")
            out[column] = field->asBytes().toStdString();
        else
            out[column] = field->asString().toStdString();
    }
    return out;
}

Row withChanges(Row row, const Row& changes) {
    for (const auto& [column, value] : changes)
        row[column] = value;
    return row;
}

Row without(Row row, const char* column) {
    row.erase(column);
    return row;
}

// The values of an edit that differ from the row as read: assigning a value as read is no change.
Row changesOnly(const Row& edit) {
    Row out;
    for (const auto& [column, value] : edit) {
        if (kInitial.at(column) != value)
            out[column] = value;
    }
    return out;
}

QString changedByOthers(const QString& columns) {
    return QString::fromUtf8("DataModule2.pFIBDataSet1.UpdateQuery:\n"
                             "Запись изменена другим пользователем: %1.\n"
                             "Ваши значения не записаны и остаются в строке. Esc отменит правку; новый поиск "
                             "покажет запись такой, какой она сохранена сейчас.")
        .arg(columns);
}

const QString kDeleted =
    QStringLiteral("DataModule2.pFIBDataSet1.UpdateQuery:\nUpdate failed: the record was "
                   "deleted by another user or is no longer visible.");

enum class Then { Refresh, Cancel };

struct Case {
    const char* title;
    Row mine;                  // changed here after the row was read
    Row theirs;                // changed and committed by the other workplace meanwhile
    bool theyDelete = false;   // the other workplace deletes the row instead
    const char* refused = "";  // the columns the post names when refused
    Then then = Then::Refresh; // how the user leaves a refused edit
    bool personalOnly = false; // this side writes flags or the photo: the district program never does
};

void PrintTo(const Case& c, std::ostream* os) {
    *os << c.title;
}

class ConcurrentPost : public ::testing::TestWithParam<std::tuple<DirectoryVariant, Case>> {
protected:
    void SetUp() override {
        RawSubscriber row{.pid = 1,
                          .phone = "11111",
                          .name = cp1251("Иванов И.И."),
                          .street = cp1251("Ленина"),
                          .house = "1",
                          .flat = "2",
                          .notes = cp1251("старое"),
                          .friends = 1,
                          .photo = std::string("\xFF\xD8 first photo")};
        db.insert({row});
        cd = std::make_unique<testsupport::ScopedCurrentDir>(db.dir());
    }

    // What the database file holds for the subscriber, read through a third attachment; nullopt when
    // the row is gone.
    std::optional<Row> stored() const {
        fb::Attachment att = tools::DirectoryDatabase::attach(db.path());
        fb::Transaction tr(att, {"read", "read_committed", "rec_version"});
        fb::Statement st(
            att, tr,
            "SELECT N_TELEFONA, FIO, ULICA, N_DOMA, N_KVARTIRI, POMETKI, DRUGI, RABOTA, RODICHI, "
            "UCHEBA, FOTO FROM TSPR WHERE PID = 1");
        st.openCursor(tr);
        if (!st.fetch())
            return std::nullopt;
        Row out;
        for (unsigned i = 0; i < kColumns.size(); ++i) {
            const std::string& column = kColumns[i];
            if (st.isNull(i))
                out[column] = std::nullopt;
            else if (column == "FOTO")
                out[column] = fb::readBlob(att, tr, st.getBlobId(i));
            else if (isFlag(column))
                out[column] = std::to_string(st.getInt(i));
            else
                out[column] = Cp1251::decode(trimmed(st.getText(i))).toStdString();
        }
        st.closeCursor();
        return out;
    }

    static std::string_view trimmed(std::string_view s) {
        while (!s.empty() && s.back() == ' ')
            s.remove_suffix(1);
        return s;
    }

    testsupport::TestDatabase db;
    std::unique_ptr<testsupport::ScopedCurrentDir> cd;
};

QString failureOf(const std::function<void()>& act) {
    try {
        act();
    } catch (const DbError& e) {
        return e.message();
    }
    return QStringLiteral("<no error>");
}

} // namespace

TEST_P(ConcurrentPost, WritesOnlyItsOwnChangesAndRefusesToOverwriteTheOthers) {
    const auto& [variant, c] = GetParam();

    TDataModule2 here(variant);
    testsupport::finishStream(*here.pFIBDataSet1);
    TDataModule2 other(DirectoryVariant::Personal);
    testsupport::finishStream(*other.pFIBDataSet1);
    DbDataSet& ds = *here.pFIBDataSet1;
    DbDataSet& theirs = *other.pFIBDataSet1;
    ASSERT_EQ(ds.rowCount(), 1);

    ds.edit();
    assign(ds, c.mine);
    if (c.theyDelete) {
        theirs.remove();
    } else {
        theirs.edit();
        assign(theirs, c.theirs);
        theirs.post();
    }
    const std::optional<Row> before = stored();

    const QString failure = failureOf([&] { ds.post(); });
    const Row mineShown = withChanges(kInitial, c.mine);
    if (c.theyDelete) {
        EXPECT_EQ(failure, kDeleted);
        EXPECT_EQ(ds.state(), State::Edit);
        EXPECT_EQ(stored(), std::nullopt);
        return;
    }
    if (*c.refused == '\0') {
        // Both workplaces' changes are stored, and the re-read after the post shows them.
        EXPECT_EQ(failure, "<no error>");
        const Row expected = withChanges(withChanges(kInitial, c.theirs), changesOnly(c.mine));
        EXPECT_EQ(stored(), expected);
        EXPECT_EQ(ds.state(), State::Browse);
        const Row view = shown(ds);
        EXPECT_EQ(view, variant == DirectoryVariant::District ? without(expected, "FOTO") : expected);
        return;
    }

    // Refused: nothing of this edit is stored, the row stays in edit with the user's values.
    EXPECT_EQ(failure, changedByOthers(QString::fromLatin1(c.refused)));
    EXPECT_EQ(stored(), before);
    EXPECT_EQ(ds.state(), State::Edit);
    EXPECT_EQ(shown(ds), variant == DirectoryVariant::District ? without(mineShown, "FOTO") : mineShown);
    // Moving on tries the post again and is refused the same way.
    EXPECT_EQ(failureOf([&] { ds.next(); }), failure);

    // Refresh shows what the other stored; Esc shows the row as read, and a refresh then the stored one.
    const Row theirsStored = withChanges(kInitial, c.theirs);
    const Row theirsShown =
        variant == DirectoryVariant::District ? without(theirsStored, "FOTO") : theirsStored;
    if (c.then == Then::Cancel) {
        ds.cancel();
        EXPECT_EQ(ds.state(), State::Browse);
        EXPECT_EQ(shown(ds), variant == DirectoryVariant::District ? without(kInitial, "FOTO") : kInitial);
    }
    ds.refresh();
    EXPECT_EQ(ds.state(), State::Browse);
    EXPECT_EQ(shown(ds), theirsShown);
    EXPECT_EQ(stored(), before);

    // Having seen their change, the user's own values go through.
    ds.edit();
    assign(ds, c.mine);
    ds.post();
    EXPECT_EQ(stored(), withChanges(theirsStored, c.mine));
}

namespace {

const std::vector<Case> kCases = {
    Case{"DisjointTexts", {{"N_DOMA", "7"}}, {{"POMETKI", "новое"}}},
    Case{"SameColumn", {{"POMETKI", "моё"}}, {{"POMETKI", "их"}}, false, "POMETKI"},
    Case{"SameColumnLeftWithEsc",
         {{"FIO", "Мой М.М."}, {"POMETKI", "моё"}},
         {{"POMETKI", "их"}, {"N_KVARTIRI", "9"}},
         false,
         "POMETKI",
         Then::Cancel},
    Case{"SeveralColumnsChangedByBoth",
         {{"N_TELEFONA", "22222"}, {"ULICA", "Мира"}, {"POMETKI", "моё"}},
         {{"N_TELEFONA", "33333"}, {"POMETKI", "их"}, {"FIO", "Их И.И."}},
         false,
         "N_TELEFONA, POMETKI"},
    Case{"TheyClearedTheColumn", {{"POMETKI", "моё"}}, {{"POMETKI", std::nullopt}}, false, "POMETKI"},
    Case{"TheySetTheSameValue", {{"POMETKI", "общее"}, {"N_DOMA", "5"}}, {{"POMETKI", "общее"}}},
    Case{"MineAssignedTheValueAsRead", {{"POMETKI", "старое"}}, {{"POMETKI", "их"}}},
    Case{"TheyDeletedTheRow", {{"N_DOMA", "7"}}, {}, true},
    Case{"TheyChangedThePhoto", {{"POMETKI", "моё"}}, {{"FOTO", "\xFF\xD8 their photo"}}},
    Case{"MyPhotoTheirText",
         {{"FOTO", "\xFF\xD8 my photo"}},
         {{"POMETKI", "их"}},
         false,
         "",
         Then::Refresh,
         true},
    Case{"BothPhotos",
         {{"FOTO", "\xFF\xD8 my photo"}},
         {{"FOTO", "\xFF\xD8 their photo"}},
         false,
         "FOTO",
         Then::Refresh,
         true},
    Case{"MyPhotoRemovedTheirsReplaced",
         {{"FOTO", std::nullopt}},
         {{"FOTO", "\xFF\xD8 their photo"}},
         false,
         "FOTO",
         Then::Cancel,
         true},
    Case{"FlagsOfDifferentGroups",
         {{"DRUGI", "0"}},
         {{"RABOTA", "1"}, {"POMETKI", "их"}},
         false,
         "",
         Then::Refresh,
         true},
    Case{"TheyChangedAFlagThisProgramWritesText", {{"FIO", "Мой М.М."}}, {{"UCHEBA", "1"}}}};

std::vector<std::tuple<DirectoryVariant, Case>> casesFor(DirectoryVariant variant) {
    std::vector<std::tuple<DirectoryVariant, Case>> out;
    for (const Case& c : kCases) {
        if (variant == DirectoryVariant::Personal || !c.personalOnly)
            out.emplace_back(variant, c);
    }
    return out;
}

std::string caseName(const ::testing::TestParamInfo<std::tuple<DirectoryVariant, Case>>& param) {
    return std::get<1>(param.param).title;
}

} // namespace

INSTANTIATE_TEST_SUITE_P(Personal, ConcurrentPost, ::testing::ValuesIn(casesFor(DirectoryVariant::Personal)),
                         caseName);
INSTANTIATE_TEST_SUITE_P(District, ConcurrentPost, ::testing::ValuesIn(casesFor(DirectoryVariant::District)),
                         caseName);

// The statements one edit sends, cut from the configured text.
TEST(UpdateSqlShape, WritesAndGuardsOnlyTheChangedColumns) {
    const auto personal = UpdateSql::parse(
        "UPDATE TSPR SET N_TELEFONA = :N_TELEFONA, FIO = :FIO, POMETKI = :POMETKI, FOTO = :FOTO WHERE PID = "
        ":OLD_PID");
    ASSERT_TRUE(personal);
    const auto edit = personal->forChanged([](const QString& p) { return p == "POMETKI" || p == "FOTO"; });
    EXPECT_EQ(edit.update,
              "UPDATE TSPR SET POMETKI = :POMETKI, FOTO = :FOTO WHERE PID = :OLD_PID AND "
              "(POMETKI IS NOT DISTINCT FROM :OLD_POMETKI OR POMETKI IS NOT DISTINCT FROM :POMETKI) "
              "AND (FOTO IS NOT DISTINCT FROM :OLD_FOTO OR FOTO IS NOT DISTINCT FROM :FOTO)");
    EXPECT_EQ(edit.check,
              "SELECT CASE WHEN (POMETKI IS NOT DISTINCT FROM :OLD_POMETKI OR POMETKI IS NOT "
              "DISTINCT FROM :POMETKI) THEN 0 ELSE 1 END, CASE WHEN (FOTO IS NOT DISTINCT FROM "
              ":OLD_FOTO OR FOTO IS NOT DISTINCT FROM :FOTO) THEN 0 ELSE 1 END FROM TSPR WHERE PID = "
              ":OLD_PID");
    EXPECT_EQ(edit.guarded, QStringList({"POMETKI", "FOTO"}));
    EXPECT_TRUE(personal->forChanged([](const QString& p) { return p == "UCHEBA"; }).update.isEmpty());

    // An expression is written unguarded with what it names; a constant goes along with any change; an OR
    // of the condition is kept apart from the guards.
    const auto other = UpdateSql::parse(
        "update T set A = upper(:A), B = :B, STAMP = 'x, y' where (K = :OLD_K) or K2 = :OLD_K2");
    ASSERT_TRUE(other);
    EXPECT_EQ(other->forChanged([](const QString& p) { return p == "A"; }).update,
              "UPDATE T SET A = upper(:A), STAMP = 'x, y' WHERE ((K = :OLD_K) or K2 = :OLD_K2)");
    EXPECT_EQ(
        other->forChanged([](const QString& p) { return p == "B"; }).update,
        "UPDATE T SET B = :B, STAMP = 'x, y' WHERE ((K = :OLD_K) or K2 = :OLD_K2) AND (B IS NOT DISTINCT "
        "FROM :OLD_B OR B IS NOT DISTINCT FROM :B)");

    // Other shapes are sent as configured.
    for (const char* sql : {"UPDATE T SET A = :A", "UPDATE T SET A = :A WHERE K = :OLD_K RETURNING A",
                            "EXECUTE PROCEDURE P(:A)"})
        EXPECT_FALSE(UpdateSql::parse(sql)) << sql;
}

// A text stored with a trailing control character (written by another tool) reads without it, yet the
// guard compares with what is stored: the row is held with it, so editing it is not taken for a
// change by someone else.
TEST(PostOfAnEdit, ATextStoredWithATrailingControlCharacterCanBeEdited) {
    testsupport::TestDatabase db;
    db.insert({RawSubscriber{.pid = 1, .name = "A", .notes = std::string("tab\t")}});
    testsupport::ScopedCurrentDir cd(db.dir());
    TDataModule2 dm(DirectoryVariant::Personal);
    testsupport::finishStream(*dm.pFIBDataSet1);
    DbDataSet& ds = *dm.pFIBDataSet1;
    EXPECT_EQ(ds.fieldByName("POMETKI").asString(), "tab");
    ds.edit();
    ds.fieldByName("POMETKI").setAsString("tab"); // as shown: no change, nothing written
    ds.fieldByName("FIO").setAsString("B");
    ds.post();
    EXPECT_EQ(db.queryInt("SELECT COUNT(*) FROM TSPR WHERE FIO = 'B' AND POMETKI = 'tab' || ASCII_CHAR(9)"),
              1);
    ds.edit();
    ds.fieldByName("POMETKI").setAsString("new");
    ds.post();
    EXPECT_EQ(db.queryInt("SELECT COUNT(*) FROM TSPR WHERE POMETKI = 'new'"), 1);
}

// An edit that changed nothing sends no update; its post still re-reads the row, so a row deleted
// meanwhile is reported all the same.
TEST(PostOfAnEdit, APostThatChangedNothingStillFindsTheRowGone) {
    testsupport::TestDatabase db;
    db.insert({RawSubscriber{.pid = 1, .name = "A", .notes = std::string("n")}});
    testsupport::ScopedCurrentDir cd(db.dir());
    TDataModule2 dm(DirectoryVariant::Personal);
    testsupport::finishStream(*dm.pFIBDataSet1);
    DbDataSet& ds = *dm.pFIBDataSet1;
    ds.edit();
    ds.fieldByName("POMETKI").setAsString("n");
    db.execute("DELETE FROM TSPR WHERE PID = 1");
    EXPECT_EQ(
        failureOf([&] { ds.post(); }),
        "DataModule2.pFIBDataSet1.RefreshQuery:\nRefresh failed: the record was deleted by another user or "
        "is no longer visible.");
}
