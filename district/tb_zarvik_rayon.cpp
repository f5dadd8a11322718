// The district directory: main window and data module.
#include "district/DistrictProgram.h"
#include "district/GlFrame.h"

#include <memory>

// parts is declared before the call, so it outlives runProgram, which receives it with the
// program's name and description, the window title and the window class.
int main(int argc, char** argv) {
    DistrictParts parts;
    return runProgram(argc, argv,
                      {{"tb_zarvik_rayon", "Районный телефонный справочник"},
                       QStringLiteral("Зарвик - телефонный справочник"),
                       QString::fromLatin1(TGlFrame::kWindowClass)},
                      parts);
}
