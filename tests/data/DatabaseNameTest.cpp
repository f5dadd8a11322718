// ZARVIK_DATABASE and the bare name as the data module opens them: a file is found by the bytes of its
// name, whatever the name holds, and an error names the file readably.
#include "data/DataModule2.h"
#include "dataset/DbDataSet.h"
#include "dataset/DbError.h"
#include "dataset/DbField.h"
#include "fbclient/FbAttachment.h"
#include "fbclient/FbTransaction.h"
#include "tests/support/TempDir.h"
#include "tools/DirectorySchema.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;

class ScopedDatabaseVariable {
public:
    explicit ScopedDatabaseVariable(const std::string& value) {
        ::setenv("ZARVIK_DATABASE", value.c_str(), 1);
    }
    ~ScopedDatabaseVariable() { ::unsetenv("ZARVIK_DATABASE"); }
    ScopedDatabaseVariable(const ScopedDatabaseVariable&) = delete;
    ScopedDatabaseVariable& operator=(const ScopedDatabaseVariable&) = delete;
};

// A directory holding one subscriber whose name is the marker (ASCII).
void createWithMarker(const fs::path& file, const std::string& marker) {
    fs::create_directories(file.parent_path());
    tools::DirectoryDatabase::create(file.string());
    fb::Attachment att = tools::DirectoryDatabase::attach(file.string());
    fb::Transaction tr(att, {"write", "nowait", "concurrency"});
    att.executeImmediate(tr, "INSERT INTO TSPR (PID, FIO) VALUES (1, '" + marker + "')");
    tr.commit();
}

// The marker of the directory the data module opened, or the error it gave.
std::string openedMarker(DirectoryVariant variant = DirectoryVariant::Personal) {
    try {
        TDataModule2 dm(variant);
        dm.pFIBDataSet1->fetchAll();
        if (dm.pFIBDataSet1->rowCount() != 1)
            return "(rows: " + std::to_string(dm.pFIBDataSet1->rowCount()) + ")";
        return dm.pFIBDataSet1->fieldByName(QStringLiteral("FIO")).asString().toStdString();
    } catch (const DbError& e) {
        return "error: " + e.message().toStdString();
    }
}

class DatabaseName : public ::testing::Test {
protected:
    void SetUp() override { ::unsetenv("ZARVIK_DATABASE"); }
    testsupport::TempDir m_dir;
};

TEST_F(DatabaseName, TheVariableOpensThatVeryFile) {
    // "x?y" is what a character outside Windows-1251 became when names were converted to it.
    const char* const names[] = {"x?y.FDB", "Телефоны/Справочник.FDB", "x日y.FDB", "с пробелом/a b.FDB",
                                 "it's/o'k.FDB"};
    for (int i = 0; i < std::ssize(names); ++i)
        createWithMarker(m_dir.path() / names[i], "file " + std::to_string(i));
    for (int i = 0; i < std::ssize(names); ++i) {
        SCOPED_TRACE(names[i]);
        ScopedDatabaseVariable variable((m_dir.path() / names[i]).string());
        EXPECT_EQ(openedMarker(), "file " + std::to_string(i));
        EXPECT_EQ(openedMarker(DirectoryVariant::District), "file " + std::to_string(i));
    }
}

TEST_F(DatabaseName, MissingFileIsNamedReadablyAndNoOtherFileOpens) {
    createWithMarker(m_dir.path() / "x?y.FDB", "other");
    for (const char* name : {"x日y.FDB", "Нет такого.FDB"}) {
        SCOPED_TRACE(name);
        const std::string path = (m_dir.path() / name).string();
        ScopedDatabaseVariable variable(path);
        EXPECT_EQ(openedMarker(),
                  "error: DataModule2.pFIBDatabase1:\nI/O error during \"open\" operation for file \"" +
                      path + "\".\nError while trying to open file.\nNo such file or directory.\n");
    }
}

TEST_F(DatabaseName, BareNameInAFolderNamedInAnyLanguage) {
    const char* const folders[] = {"Телефоны", "x日y", "it's here"};
    for (int i = 0; i < std::ssize(folders); ++i) {
        SCOPED_TRACE(folders[i]);
        createWithMarker(m_dir.path() / folders[i] / "ZARVIK.FDB", "folder " + std::to_string(i));
        testsupport::ScopedCurrentDir cd(m_dir.path() / folders[i]);
        EXPECT_EQ(openedMarker(), "folder " + std::to_string(i));
    }
}

TEST_F(DatabaseName, NameThatIsNotUtf8IsRefusedInWords) {
    // "Папка" in Windows-1251, as a locale of that character set would give it; the file exists.
    const fs::path file = m_dir.path() / "\xCF\xE0\xEF\xEA\xE0.FDB";
    createWithMarker(m_dir.path() / "x.FDB", "other");
    fs::copy_file(m_dir.path() / "x.FDB", file);
    ScopedDatabaseVariable variable(file.string());
    EXPECT_EQ(openedMarker(),
              "error: ZARVIK_DATABASE: имя базы данных не в кодировке UTF-8, такой файл открыть "
              "нельзя.\n" +
                  (m_dir.path() / "\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD.FDB").string());
}

} // namespace
