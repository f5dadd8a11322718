#pragma once

#include <QString>

// The program's title: caption of the standard error box and of plain message boxes.
// It lives on the application object (not its display name, which Qt would append to window captions).
namespace ApplicationTitle {
void set(const QString& title);
QString get();
} // namespace ApplicationTitle
