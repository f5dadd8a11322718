#pragma once
// A benchmark run of the personal window works in a folder of its own: a fresh copy of the generated
// directory and the group buttons' glyphs (the window loads them from img/ of the current folder).

#include <filesystem>
#include <string>

namespace tools {

// Empties work, copies pristine in as ZARVIK.FDB and the glyphs from glyphDir; returns the database file.
inline std::filesystem::path freshBenchFolder(const std::filesystem::path& pristine,
                                              const std::filesystem::path& work,
                                              const std::filesystem::path& glyphDir) {
    namespace fs = std::filesystem;
    fs::remove_all(work);
    fs::create_directories(work / "img");
    const fs::path file = work / "ZARVIK.FDB";
    fs::copy_file(pristine, file);
    for (const char* name : {"add.bmp", "del.bmp"})
        fs::copy_file(glyphDir / name, work / "img" / name);
    return file;
}

// The current folder for as long as it lives, the earlier one again afterwards.
class CurrentFolder {
public:
    explicit CurrentFolder(const std::filesystem::path& folder)
        : m_previous(std::filesystem::current_path()) {
        std::filesystem::current_path(folder);
    }
    ~CurrentFolder() {
        std::error_code ignored;
        std::filesystem::current_path(m_previous, ignored);
    }
    CurrentFolder(const CurrentFolder&) = delete;
    CurrentFolder& operator=(const CurrentFolder&) = delete;

private:
    std::filesystem::path m_previous;
};

} // namespace tools
