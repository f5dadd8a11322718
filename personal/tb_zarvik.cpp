// The personal directory: main window, data module, photo window.
#include "personal/PersonalProgram.h"
#include "personal/GlFrameFull.h"

#include <memory>

int main(int argc, char** argv) {
    PersonalParts parts;
    return runProgram(argc, argv,
                      {QStringLiteral("ПТС.ZaRVIK"), QString::fromLatin1(TGlFrameFull::kWindowClass)}, parts);
}
