#pragma once

#include <QIcon>

// The pictures of the navigator buttons, drawn rather than loaded, so the kit needs no resources.
namespace NavigatorGlyphs {
// index in the navigator's fixed order: first, prior, next, last, insert, delete, edit, post, cancel, refresh
QIcon icon(int index);
} // namespace NavigatorGlyphs
