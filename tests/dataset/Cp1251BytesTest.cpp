// The code page without Qt (zarvik_db's) agrees with the Qt conversions the programs use.
#include "dataset/Cp1251Bytes.h"
#include "dataset/Cp1251.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(Cp1251Bytes, Utf8ConversionsAgreeWithTheProgramsOnes) {
    struct Case {
        const char* utf8;
        std::string bytes;
    };
    const Case cases[] = {
        {"", ""},
        {"Ivanov 12-34", "Ivanov 12-34"},
        {"Ёлкин ёж", "\xA8\xEB\xEA\xE8\xED \xB8\xE6"},
        {"№ 5 — «дом»", "\xB9 5 \x97 \xAB\xE4\xEE\xEC\xBB"},
        {"€ ї Ґ", "\x88 \xBF \xA5"},
        {"x日y", "x?y"}, // outside the code page
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.utf8);
        EXPECT_EQ(Cp1251::fromUtf8(c.utf8), c.bytes);
        EXPECT_EQ(Cp1251::fromUtf8(c.utf8), Cp1251::encode(QString::fromUtf8(c.utf8)));
        if (c.bytes.find('?') == std::string::npos) {
            EXPECT_EQ(Cp1251::toUtf8(c.bytes), c.utf8);
        }
    }
    // One '?' per character, also beyond the 16-bit range (Qt's conversion gives one per UTF-16 unit).
    EXPECT_EQ(Cp1251::fromUtf8("y😀z"), "y?z");
    // Broken UTF-8 becomes '?' byte by byte and never swallows the next character.
    EXPECT_EQ(Cp1251::fromUtf8("a\xD0"), "a?");
    EXPECT_EQ(Cp1251::fromUtf8("\xD0"
                               "b\x80"
                               "c"),
              "?b?c");
    // Every byte reads as the Qt decoder reads it, the unassigned one as U+FFFD.
    for (int b = 0; b < 256; ++b) {
        const std::string byte(1, static_cast<char>(b));
        EXPECT_EQ(Cp1251::toUtf8(byte), Cp1251::decode(byte).toStdString()) << b;
    }
}

} // namespace
