/*
 * Tests that the six search boxes become the right WHERE text and then list the right rows.
 * searchFilter is checked on its own, character for character. boxChange is checked against four
 * stored subscribers through a real data module. The same helpers cover a new row still open
 * during the change and a requery that fails. Box 1 is N_TELEFONA, 2 FIO, 3 ULICA, 4 N_DOMA, 5
 * N_KVARTIRI and 6 POMETKI.
 */
#include "data/Search.h"
#include "data/DataModule2.h"
#include "dataset/DbDataSet.h"
#include "dataset/DbError.h"
#include "tests/support/StreamEnd.h"
#include "tests/support/TestDatabase.h"

#include <gtest/gtest.h>

#include <set>

using testsupport::cp1251;
using testsupport::RawSubscriber;

namespace {

// Builds the boxes from 1-based box numbers, so box 1 lands at index 0. A box that is not listed
// keeps the value a default SearchBoxes holds.
SearchBoxes boxes(std::initializer_list<std::pair<int, const char*>> texts) {
    SearchBoxes b;
    for (const auto& [box, text] : texts)
        b[static_cast<std::size_t>(box - 1)] = QString::fromUtf8(text);
    return b;
}

} // namespace

TEST(SearchFilter, StatementTextCharacterForCharacter) {
    struct Case {
        SearchBoxes boxes;
        const char* filter;
    };
    // Clauses follow box number, not the order the boxes are listed, and are joined by " AND  "
    // with two blanks. No boxes give an empty string. Blanks are kept untrimmed. A quote is
    // doubled, so O'Brien becomes 'O''Brien' and the injection text stays one literal.
    const Case cases[] = {
        {boxes({}), ""},
        {boxes({{1, "12"}, {2, "ов"}}), "WHERE N_TELEFONA CONTAINING '12' AND  FIO CONTAINING 'ов'"},
        {boxes({{5, "1"}, {2, "ов"}}), "WHERE FIO CONTAINING 'ов' AND  N_KVARTIRI CONTAINING '1'"},
        {boxes({{6, " "}}), "WHERE POMETKI CONTAINING ' '"},
        {boxes({{3, " Lenina "}}), "WHERE ULICA CONTAINING ' Lenina '"},
        {boxes({{2, "O'Brien"}}), "WHERE FIO CONTAINING 'O''Brien'"},
        {boxes({{2, "x' OR ''='"}}), "WHERE FIO CONTAINING 'x'' OR ''''='''"},
        {boxes({{1, "1"}, {2, "2"}, {3, "3"}, {4, "4"}, {5, "5"}, {6, "6"}}),
         "WHERE N_TELEFONA CONTAINING '1' AND  FIO CONTAINING '2' AND  ULICA CONTAINING '3' AND  N_DOMA "
         "CONTAINING '4' AND  N_KVARTIRI CONTAINING '5' AND  POMETKI CONTAINING '6'"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(searchFilter(c.boxes), QString::fromUtf8(c.filter));
}

// The box change against real rows.
class BoxChange : public ::testing::Test {
protected:
    // The rows hold sorted-out edge cases. Row 2 has no flat, so N_KVARTIRI is NULL, and notes
    // containing "%". Row 4 has no street, a quote in the name and a blank in the notes. The
    // Cyrillic texts are stored as cp1251 bytes.
    void SetUp() override {
        db.insert({
            RawSubscriber{.pid = 1,
                          .phone = "21012",
                          .name = cp1251("ИВАНОВ И.И."),
                          .street = cp1251("Ленина"),
                          .house = "10",
                          .flat = "1",
                          .notes = cp1251("сосед")},
            RawSubscriber{.pid = 2,
                          .phone = "21345",
                          .name = cp1251("Петрова А.В."),
                          .street = cp1251("Мира"),
                          .house = "21",
                          .notes = "50% off"},
            RawSubscriber{.pid = 3,
                          .phone = "30000",
                          .name = cp1251("Сидоров С.С."),
                          .street = cp1251("Ленина"),
                          .house = "3",
                          .flat = "12"},
            RawSubscriber{
                .pid = 4, .phone = "31111", .name = "O'Brien P.", .house = "1", .notes = "two words"},
        });
        // The module is created only after switching into the database folder, since it opens its
        // database file from the current directory.
        cd = std::make_unique<testsupport::ScopedCurrentDir>(db.dir());
        dm = std::make_unique<TDataModule2>(DirectoryVariant::Personal);
        testsupport::finishStream(*dm->pFIBDataSet1);
    }
    // The module is released before the directory guard, the reverse of SetUp, so it closes while
    // still in the database folder.
    void TearDown() override {
        dm.reset();
        cd.reset();
    }
    // Runs boxChange with the given boxes and collects the PID of every row it leaves. It also
    // checks that the first row becomes current, or -1 when nothing is listed.
    std::set<int> change(const SearchBoxes& b) {
        DbDataSet& ds = *dm->pFIBDataSet1;
        boxChange(ds, [&] { return b; });
        std::set<int> pids;
        for (int r = 0; r < ds.rowCount(); ++r)
            pids.insert(ds.value(r, ds.fieldByName("PID")).toInt());
        EXPECT_EQ(ds.currentRow(), ds.rowCount() > 0 ? 0 : -1);
        return pids;
    }

    testsupport::TestDatabase db;
    std::unique_ptr<testsupport::ScopedCurrentDir> cd;
    std::unique_ptr<TDataModule2> dm;
};

TEST_F(BoxChange, ListsTheRowsEveryNonEmptyBoxMatches) {
    struct Case {
        SearchBoxes boxes;
        std::set<int> pids;
    };
    const Case cases[] = {
        {boxes({}), {1, 2, 3, 4}},
        {boxes({{2, "ов"}}), {1, 2, 3}}, // lower case finds capitals
        {boxes({{2, "ИВАН"}, {3, "ленина"}}), {1}},
        {boxes({{4, "1"}}), {1, 2, 4}},         // house numbers are text: 1, 10, 21
        {boxes({{5, "1"}, {2, "ов"}}), {1, 3}}, // box 2's clause still comes first
        {boxes({{6, " "}}), {2, 4}},            // a blank is searched as a blank
        {boxes({{6, "%"}}), {2}},               // no wildcards
        {boxes({{5, "1"}}), {1, 3}},            // NULL flats are never listed
        {boxes({{6, "a"}}), {}},
        {boxes({{2, "O'B"}}), {4}}, // a quote is searched as typed
        {boxes({{2, "x' OR ''='"}}), {}},
    };
    // The filter text is streamed on failure, so a wrong row set shows the WHERE clause that
    // produced it.
    for (const auto& c : cases)
        EXPECT_EQ(change(c.boxes), c.pids) << searchFilter(c.boxes).toStdString();
    // The last case's statement is kept by the dataset as "SELECT * FROM TSPR " plus the filter,
    // with the quotes still doubled.
    EXPECT_EQ(dm->pFIBDataSet1->selectSql().toStdString(),
              "SELECT * FROM TSPR WHERE FIO CONTAINING 'x'' OR ''''='''");
}

// The unsaved insert is discarded by the change rather than posted. It still used PID 5, one past
// the four stored rows, so the next insert gets 6.
TEST_F(BoxChange, DropsAnOpenEditAndSpendsTheNewRowsKey) {
    DbDataSet& ds = *dm->pFIBDataSet1;
    ds.insert();
    ds.fieldByName("FIO").setAsString("Unsaved");
    change(boxes({{2, "ов"}}));
    EXPECT_EQ(db.queryInt("SELECT COUNT(*) FROM TSPR WHERE FIO = 'Unsaved'"), 0);
    ds.insert();
    EXPECT_EQ(ds.fieldByName("PID").asInteger(), 6);
}

TEST_F(BoxChange, AFailedOpenLeavesTheDatasetClosedAndTheNextChangeRecovers) {
    DbDataSet& ds = *dm->pFIBDataSet1;
    // The literal is left open, so the open fails. The dataset must then be inactive rather than
    // left half-open.
    EXPECT_THROW(requery(ds, "SELECT * FROM TSPR WHERE FIO CONTAINING 'x"), DbError);
    EXPECT_FALSE(ds.isActive());
    try {
        requery(ds, "SELECT * FROM NO_SUCH_TABLE");
    } catch (const DbError& e) {
        // A failing open names the dataset's path and its SelectQuery before the database's own
        // text.
        EXPECT_TRUE(e.message().startsWith("DataModule2.pFIBDataSet1.SelectQuery:\n")) << e.what();
    }
    // Even after both failures, an empty-box change reopens the dataset and lists all four rows.
    EXPECT_EQ(change(boxes({})).size(), 4u);
}
