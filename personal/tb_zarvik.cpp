// The personal directory: main window, data module, photo window.
#include "personal/GlFrameFull.h"
#include "personal/PersonalProgram.h"

#include <memory>

int main(int argc, char** argv) {
    PersonalParts parts;
    return runProgram(argc, argv,
                      {{"tb_zarvik", "Персональный телефонный справочник"},
                       QStringLiteral("ПТС.ZaRVIK"),
                       QString::fromLatin1(TGlFrameFull::kWindowClass)},
                      parts);
}
