#pragma once

#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

// What the command line of a program asks for before anything starts: no guard, no display, no database.
// The programs take no arguments of their own; --help and --version are answered on stdout (GNU
// conventions), Qt's own options (-platform, -display, -style ...) are left to Qt, anything else is a
// wrong command line: a short message on stderr and exit code 2.
struct ProgramCommand {
    const char* name;    // "tb_zarvik", as --version and the messages name it
    const char* summary; // one line of what the program is, UTF-8
};

// The exit code when the command line has been answered; nullopt when the program is to start.
// args are the arguments after the program name.
std::optional<int> answerCommandLine(const std::vector<std::string>& args, const ProgramCommand& command,
                                     std::ostream& out, std::ostream& err);
