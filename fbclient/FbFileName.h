#pragma once

#include <locale.h>

#include <string>
#include <string_view>

namespace fb {

// Database and service names reach the engine as the bytes the caller gave. The engine converts them
// between its "system" character set (the locale's, read once) and UTF-8, and a locale without UTF-8
// (a program that never called setlocale, LANG=C) fails every name that is not ASCII, also a relative
// name in a folder that is not. So every name that is not ASCII is sent as UTF-8 with the engine's
// UTF-8 flag, and the engine's conversions run under a UTF-8 locale, where they change nothing.

bool isAscii(std::string_view text);
bool isValidUtf8(std::string_view text);

// Throws fb::Error for a name that is not UTF-8: a name from a locale of another character set would
// reach the engine changed, and could open another file.
void checkFileName(const std::string& name);

// While it lives, the calling thread runs under a UTF-8 locale (LC_CTYPE only), so the engine's file name
// conversions on this thread are the identity. Wraps each call that hands the engine a name.
class Utf8NameScope {
public:
    Utf8NameScope();
    ~Utf8NameScope();
    Utf8NameScope(const Utf8NameScope&) = delete;
    Utf8NameScope& operator=(const Utf8NameScope&) = delete;

private:
    locale_t m_previous = nullptr;
};

// While it lives, the whole process runs under a UTF-8 LC_CTYPE. The embedded engine's service actions
// (backup, restore, validation) open files on a thread of the engine, which the thread scope above does not
// reach. Only for a process that runs no other thread of its own meanwhile (zarvik_db).
class Utf8ProcessNames {
public:
    Utf8ProcessNames();
    ~Utf8ProcessNames();
    Utf8ProcessNames(const Utf8ProcessNames&) = delete;
    Utf8ProcessNames& operator=(const Utf8ProcessNames&) = delete;

private:
    std::string m_previous; // empty: nothing was changed
};

} // namespace fb
