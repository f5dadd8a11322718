/*
 * Answers the command line before the program starts. It walks the arguments once, returns 0 after
 * help or version, skips Qt's own options and their values, and returns 2 with a message on
 * anything else. Names are matched against the tables after qtOptionName strips one or two dashes.
 * nullopt means every argument was a Qt option.
 */
#include "startup/CommandLine.h"

#include "zarvik/Version.h"

#include <algorithm>
#include <array>
#include <ostream>
#include <string_view>

namespace {

// Qt's own options, which QGuiApplication, QApplication and the X11 platform take out of argv.
constexpr std::array<std::string_view, 16> kQtOptionsWithValue = {"platform",
                                                                  "platformpluginpath",
                                                                  "platformtheme",
                                                                  "plugin",
                                                                  "qwindowgeometry",
                                                                  "geometry",
                                                                  "qwindowtitle",
                                                                  "title",
                                                                  "qwindowicon",
                                                                  "icon",
                                                                  "session",
                                                                  "display",
                                                                  "name",
                                                                  "visual",
                                                                  "style",
                                                                  "stylesheet"};
// Flags take no value and are skipped alone.
constexpr std::array<std::string_view, 5> kQtFlags = {"reverse", "nograb", "dograb", "widgetcount",
                                                      "testability"};
// These carry the value in the same argument, as in -style=fusion, and are matched by prefix.
constexpr std::array<std::string_view, 3> kQtOptionsWithJoinedValue = {
    "style=", "stylesheet=", "qmljsdebugger="};

// The size parameter lets one helper search tables of different lengths.
template <std::size_t N> bool contains(const std::array<std::string_view, N>& names, std::string_view name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

// Qt takes its options with one dash or two.
std::string_view qtOptionName(std::string_view arg) {
    // A lone "-" or an argument without a dash gives an empty name, which matches no table.
    if (arg.size() < 2 || arg[0] != '-')
        return {};
    // "--platform" and "-platform" both give "platform"; "---x" gives "-x", which matches nothing.
    arg.remove_prefix(arg[1] == '-' ? 2 : 1);
    return arg;
}

bool hasJoinedQtValue(std::string_view name) {
    // substr clamps when the name is shorter than the prefix, so short names simply fail to match.
    return std::any_of(kQtOptionsWithJoinedValue.begin(), kQtOptionsWithJoinedValue.end(),
                       [&](std::string_view prefix) { return name.substr(0, prefix.size()) == prefix; });
}

int wrongCommandLine(std::ostream& err, const ProgramCommand& command, const std::string& what) {
    err << command.name << ": " << what << "\n"
        << "Справка: «" << command.name << " --help».\n";
    // Exit code 2 marks a wrong command line.
    return 2;
}

void printHelp(std::ostream& out, const ProgramCommand& command) {
    out << "Использование: " << command.name << " [--help | --version]\n"
        << command.summary << ".\n"
        << "Открывает ZARVIK.FDB в текущей папке или справочник на сервере Firebird из переменной\n"
        << "ZARVIK_DATABASE. Закрытие главного окна, SIGTERM, SIGINT и SIGHUP завершают программу.\n"
        << "\n"
        << "  --help      показать эту справку и выйти\n"
        << "  --version   показать версию и выйти\n"
        << "\n"
        << "Ключи самой Qt (-platform, -display, -style и другие) передаются Qt.\n";
}

} // namespace

std::optional<int> answerCommandLine(const std::vector<std::string>& args, const ProgramCommand& command,
                                     std::ostream& out, std::ostream& err) {
    // Arguments are handled in order, so the first decisive one wins: "--bogus --help" returns 2,
    // "--help --bogus" returns 0.
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == "--help") {
            printHelp(out, command);
            return 0;
        }
        if (arg == "--version") {
            out << command.name << ' ' << zarvik::kVersion << '\n';
            return 0;
        }
        const std::string_view name = qtOptionName(arg);
        if (contains(kQtFlags, name) || hasJoinedQtValue(name))
            continue;
        if (contains(kQtOptionsWithValue, name)) {
            // The next argument is taken as the value whatever it is: "-style --help" skips
            // "--help" and the program starts. A value option at the end returns 2.
            if (++i == args.size())
                return wrongCommandLine(err, command, "у параметра «" + arg + "» нет значения");
            continue;
        }
        // A lone "-" has size 1, so it is reported as a stray argument rather than an unknown
        // option.
        if (arg.size() > 1 && arg[0] == '-')
            return wrongCommandLine(err, command, "неизвестный параметр «" + arg + "»");
        return wrongCommandLine(err, command, "лишний аргумент «" + arg + "»");
    }
    return std::nullopt;
}
