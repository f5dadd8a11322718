#pragma once

#include "tests/support/TempDir.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace testsupport {

// One subscriber row as the tests write it; text in Windows-1251 bytes, nullopt for NULL.
struct RawSubscriber {
    std::int32_t pid = 0;
    std::optional<std::string> phone, name, street, house, flat, notes;
    std::int32_t friends = 0, work = 0, relatives = 0, study = 0;
    std::optional<std::string> photo;
};

// A fresh directory database "ZARVIK.FDB" in its own temporary folder.
class TestDatabase {
public:
    TestDatabase();

    const std::filesystem::path& dir() const { return m_dir.path(); }
    std::string path() const { return m_dir.file("ZARVIK.FDB").string(); }

    // Inserts rows through a separate attachment and commits; moves GEN_PID past their keys.
    void insert(const std::vector<RawSubscriber>& rows) const;
    // Runs one statement through a separate attachment and commits.
    void execute(const std::string& sql) const;
    // Reads one integer through a separate attachment.
    std::int64_t queryInt(const std::string& sql) const;
    // The stored photo of one subscriber, nullopt for NULL.
    std::optional<std::string> photo(std::int32_t pid) const;

private:
    TempDir m_dir;
};

// UTF-8 to Windows-1251 bytes for test data (Russian letters, ASCII).
std::string cp1251(const std::string& utf8);

} // namespace testsupport
