#pragma once

#include <string>

namespace fb {

// Folders of the user's own where another local user can neither write nor rename anything away.
// Safe means: a real directory (not a link) of the user's that nobody else can write to, in folders
// where nobody else can rename it away (each one above it is the user's or root's and closed to others
// for writing, or sticky like /tmp). The single-instance guard and the engine's lock folder use them.
namespace safefolder {

// Whether path is a safe directory as described above.
bool isSafe(const std::string& path);
// Makes path a safe directory (mode 0700) unless it is one: false when it cannot be, for instance
// because another user holds the name or a folder above it is open to others.
bool prepare(const std::string& path);
// $HOME, or the user's entry in the password database; empty when neither is an absolute path.
std::string homeFolder();
// This machine's name: a home folder may be shared by several machines.
std::string hostName();

} // namespace safefolder

} // namespace fb
