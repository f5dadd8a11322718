// zarvik_db: creates, fills and prints directory databases for administrators and developers.
#include "fbclient/FbAttachment.h"
#include "fbclient/FbClient.h"
#include "fbclient/FbError.h"
#include "fbclient/FbLockFolder.h"
#include "tools/CredentialsFile.h"
#include "tools/DatabasesConf.h"
#include "tools/DirectoryFill.h"
#include "tools/DirectoryPrinter.h"
#include "tools/DirectorySchema.h"
#ifdef ZARVIK_DB_EXCHANGE
#include "tools/ExchangeCommands.h"
#endif
#include "tools/Interruption.h"
#include "tools/SafetyCommands.h"
#include "tools/ServerSetup.h"
#include "zarvik/Version.h"

#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

namespace {

// Printed with tools::kSafetyUsage between it and kUsageEnd, always in that order: for --help,
// after a usage error, and when a safety command returns 2.
const char* const kUsage =
    "usage: zarvik_db create DATABASE [--admin-password-file FILE]\n"
    "       zarvik_db demo FILE [--count N]\n"
    "       zarvik_db generate FILE --count N\n"
    "       zarvik_db print DATABASE\n"
    "       zarvik_db adduser SERVER [--admin-password-file FILE] [--password-stdin]\n"
    "                         [--credentials FILE] [--group GROUP]\n"
    "       zarvik_db alias PATH [NAME] [--conf FILE]\n"
    "       zarvik_db import DATABASE FILE [--encoding E] [--delimiter C] [--duplicates skip|add|update]\n"
    "                 [--cut] [--dry-run]\n"
    "       zarvik_db export DATABASE FILE [--format csv|csv-utf8|vcard]\n"
    "       zarvik_db pdf DATABASE FILE\n";
const char* const kUsageEnd =
    "       zarvik_db --help | --version\n"
    "DATABASE: a file here, or through a server: HOST:PATH, HOST/PORT:ALIAS, inet://HOST/ALIAS\n";

// Default for --admin-password-file. It is read only by the commands that need admin credentials:
// adduser, and create on a server name.
const char* const kDebianAdminPasswordFile = "/etc/firebird/3.0/SYSDBA.password";

// Thrown by parse and parseCount. main prints its message with the whole usage and exits with 2.
struct UsageError {
    std::string message;
};

// Filled by parse, read by run and addUser. An option is stored only for the commands that accept
// it, so every other field keeps its default.
struct Command {
    std::string name;
    std::string file; // the database, the server (adduser) or the path (alias)
    // Set only for demo and generate. Generate requires it; demo falls back to the count from
    // tools::demoOptions().
    std::optional<int> count;
    std::string adminPasswordFile = kDebianAdminPasswordFile;
    // Replaced only by a positional NAME given right after PATH to alias.
    std::string alias = "zarvik";
    // adduser: where the programs' login goes, who may read it, whether the password comes from stdin.
    std::string credentialsFile;
    // Optional so that an explicit --group with an empty value means no group even for root, while
    // an absent one lets root default to "zarvik".
    std::optional<std::string> group;
    bool passwordFromStdin = false;
    // alias: the server's alias file.
    std::string conf = tools::DatabasesConf::kDebianFile;
    // Everything after DATABASE, starting with FILE; the option loop never sees these.
    std::vector<std::string> exchangeArgs; // import, export, pdf: FILE and options
};

// from_chars must consume the whole text. "12x", "" and "+5" fail, "-3" parses but is refused, and
// a number past int range fails with result_out_of_range.
int parseCount(const std::string& text) {
    int value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size() || value < 0)
        throw UsageError{"--count wants a non-negative number, got '" + text + "'"};
    return value;
}

bool isExchangeVerb(const std::string& name) {
    return name == "import" || name == "export" || name == "pdf";
}

bool isCommand(const std::string& name) {
    return name == "create" || name == "demo" || name == "generate" || name == "print" || name == "adduser" ||
           name == "alias" || isExchangeVerb(name);
}

// args[0] is the command and args[1] its file or server; options begin at index 2.
Command parse(const std::vector<std::string>& args) {
    if (args.empty())
        throw UsageError{"no command"};
    // The command is named before its file: "--bogus" or a misspelt command is not a missing file.
    if (args[0].size() > 1 && args[0][0] == '-')
        throw UsageError{"unknown option '" + args[0] + "'"};
    if (!isCommand(args[0]))
        throw UsageError{"unknown command '" + args[0] + "'"};
    if (args.size() < 2)
        throw UsageError{"no DATABASE"};
    // Aggregate initialisation of name, file and count; every later member keeps its default
    // initialiser.
    Command cmd{args[0], args[1], std::nullopt};
    // Exchange verbs skip the option loop. Their arguments are checked here only in the exchange
    // build; otherwise main has already handed them to zarvik_exchange.
    if (isExchangeVerb(cmd.name)) {
        cmd.exchangeArgs.assign(args.begin() + 2, args.end());
#ifdef ZARVIK_DB_EXCHANGE
        try {
            tools::checkExchangeArguments(cmd.name, cmd.exchangeArgs);
        } catch (const std::invalid_argument& e) {
            // Turns a bad exchange argument into a usage error, so it exits with 2 like the
            // others.
            throw UsageError{e.what()};
        }
#endif
        return cmd;
    }
    // An option that takes a value needs a following argument, or it falls through to "unexpected
    // argument": "demo f --count" fails there. A repeated option keeps its last value.
    for (std::size_t i = 2; i < args.size(); ++i) {
        if (args[i] == "--count" && i + 1 < args.size() && (cmd.name == "demo" || cmd.name == "generate"))
            cmd.count = parseCount(args[++i]);
        else if (args[i] == "--admin-password-file" && i + 1 < args.size() &&
                 (cmd.name == "adduser" || cmd.name == "create"))
            cmd.adminPasswordFile = args[++i];
        else if (cmd.name == "adduser" && args[i] == "--password-stdin")
            cmd.passwordFromStdin = true;
        else if (cmd.name == "adduser" && args[i] == "--credentials" && i + 1 < args.size())
            cmd.credentialsFile = args[++i];
        else if (cmd.name == "adduser" && args[i] == "--group" && i + 1 < args.size())
            cmd.group = args[++i];
        else if (cmd.name == "alias" && args[i] == "--conf" && i + 1 < args.size())
            cmd.conf = args[++i];
        else if (cmd.name == "alias" && i == 2 && args[i].rfind("--", 0) != 0)
            cmd.alias = args[i];
        else
            throw UsageError{"unexpected argument '" + args[i] + "'"};
    }
    // demo may omit --count; generate cannot, since it has no default count.
    if (cmd.name == "generate" && !cmd.count)
        throw UsageError{"generate needs --count N"};
    return cmd;
}

// The commands that write stop cleanly at the first interruption.
bool writes(const Command& cmd) {
    // main creates a tools::Interruption only when this is true, and it lives across the whole of
    // run.
    return cmd.name == "create" || cmd.name == "demo" || cmd.name == "generate" || cmd.name == "import";
}

// A fill stopped early keeps what it committed.
void reportStoredRows(const std::string& file, int stored, int count) {
    // Asking for 1000 and storing 400 throws "FILE holds the 400 subscribers written before". main
    // turns that into exit 128 plus the signal number; a full fill returns normally.
    if (stored < count)
        throw tools::Interrupted(file + " holds the " + std::to_string(stored) +
                                 " subscribers written before");
}

// The server gets the directory user's new secret and the credentials file gets it too. Root writes
// the system-wide file for a group of users, anyone else their own. The file is written before the
// server is touched and put in place after, so neither failure leaves a password nobody has.
void addUser(const Command& cmd) {
    // The system-wide file is chosen only when no --credentials is given and the effective uid is
    // 0.
    const bool system = cmd.credentialsFile.empty() && ::geteuid() == 0;
    // Precedence: an explicit --credentials, then the system file for root, then the user's own
    // file.
    const std::filesystem::path file = !cmd.credentialsFile.empty()
                                           ? std::filesystem::path(cmd.credentialsFile)
                                       : system ? ServerCredentials::systemFile()
                                                : ServerCredentials::userFile();
    // Root defaults to group "zarvik". Anyone else gets no group unless --group names one, and
    // without a group the file is reported as 0600.
    const std::string group = cmd.group.value_or(system ? "zarvik" : "");
    if (!group.empty())
        tools::groupId(group);
    const tools::AdminCredentials admin = tools::readAdminCredentials(cmd.adminPasswordFile);
    std::string password;
    if (cmd.passwordFromStdin) {
        std::string line;
        // Only the first line of stdin is taken, then passed through checkedPassword.
        std::getline(std::cin, line);
        password = tools::checkedPassword(line);
    } else {
        password = tools::randomPassword();
    }
    tools::PendingCredentialsFile pending(file, {tools::DirectoryDatabase::kUser, password}, group);
    const std::string done = tools::setUpDirectoryUser(cmd.file, admin, password);
    // Runs only once setUpDirectoryUser has returned; if that throws, the pending file is never
    // committed.
    pending.commit();
    std::cout << done << "; the programs' login is in " << file.string()
              << (group.empty() ? " (0600)" : " (0640, group " + group + ")") << '\n';
}

// parse has already limited the names, so the final branch is print.
void run(const Command& cmd) {
    if (cmd.name == "create") {
        // The engine's own message for an existing file names neither the file nor the cause.
        if (!tools::isServerName(cmd.file) && std::filesystem::exists(cmd.file))
            throw fb::Error(cmd.file + " already exists");
        // A server name needs admin credentials for createOnServer; a local file is created
        // directly. Both poll Interruption::requested to stop.
        if (tools::isServerName(cmd.file)) {
            const tools::AdminCredentials admin = tools::readAdminCredentials(cmd.adminPasswordFile);
            tools::DirectoryDatabase::createOnServer(cmd.file, admin.user, admin.password,
                                                     tools::Interruption::requested);
        } else {
            tools::DirectoryDatabase::create(cmd.file, tools::Interruption::requested);
        }
        std::cout << "created " << cmd.file << '\n';
    } else if (cmd.name == "demo") {
        tools::FillOptions options = tools::demoOptions();
        options.count = cmd.count.value_or(options.count);
        options.stopRequested = tools::Interruption::requested;
        // The success line is reached only if every requested row was stored, because
        // reportStoredRows throws otherwise.
        reportStoredRows(cmd.file, tools::fillDirectory(cmd.file, options), options.count);
        std::cout << cmd.file << ": " << options.count << " demo subscribers\n";
    } else if (cmd.name == "generate") {
        tools::FillOptions options;
        // parse guarantees count is set for generate.
        options.count = *cmd.count;
        // Progress goes to stderr behind '\r', overwriting one line. The newline at 660 ends that
        // line before any interruption message.
        options.progress = [&](int done) {
            std::cerr << '\r' << done << " / " << options.count << std::flush;
        };
        options.stopRequested = tools::Interruption::requested;
        const int stored = tools::fillDirectory(cmd.file, options);
        std::cerr << '\n';
        reportStoredRows(cmd.file, stored, options.count);
        std::cout << cmd.file << ": " << options.count << " subscribers\n";
    } else if (cmd.name == "adduser") {
        addUser(cmd);
#ifdef ZARVIK_DB_EXCHANGE
    } else if (isExchangeVerb(cmd.name)) {
        tools::runExchangeCommand(cmd.name, cmd.file, cmd.exchangeArgs, std::cout, std::cerr,
                                  tools::Interruption::requested);
#endif
    } else if (cmd.name == "alias") {
        // The message says "added" only for Change::Added and "already has" for any other result.
        const auto change = tools::DatabasesConf::addAlias(cmd.conf, cmd.file, cmd.alias);
        std::cout << cmd.conf
                  << (change == tools::DatabasesConf::Change::Added ? ": added " : ": already has ")
                  << tools::databasesConfLine(cmd.file, cmd.alias) << '\n';
    } else {
        // Only a local path is checked for existence; a server name goes straight to attach.
        if (!tools::isServerName(cmd.file) && !std::filesystem::exists(cmd.file))
            throw fb::Error(cmd.file + " does not exist");
        fb::Attachment att = tools::DirectoryDatabase::attach(cmd.file);
        tools::printDirectory(att, std::cout);
    }
}

#ifndef ZARVIK_DB_EXCHANGE
// import, export and pdf need Qt (code pages, the printed book): they are zarvik_exchange, this tool built
// with them, which the programs' package brings. zarvik_db itself stays fit for a server without a desktop.
int runExchangeTool(char** argv) {
    // /proc/self/exe is read to find zarvik_exchange beside this binary, then in
    // ../libexec/zarvik. For /usr/bin/zarvik_db that means /usr/bin/zarvik_exchange, then
    // /usr/libexec/zarvik/zarvik_exchange. If the link cannot be read, both candidates are
    // skipped.
    std::error_code error;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    if (!error) {
        for (const std::filesystem::path& tool :
             {self.parent_path() / "zarvik_exchange",
              self.parent_path().parent_path() / "libexec/zarvik/zarvik_exchange"}) {
            // A candidate that is missing or not executable is passed over.
            if (::access(tool.c_str(), X_OK) != 0)
                continue;
            ::execv(tool.c_str(), argv);
            // execv returns only on failure, so reaching this line means the exec failed.
            std::cerr << "zarvik_db: " << tool.string() << ": " << std::strerror(errno) << '\n';
            return 1;
        }
    }
    // argv[1] is the exchange verb, since the caller checked args[0] before coming here.
    std::cerr << "zarvik_db: " << argv[1] << " needs the package zarvik, which holds zarvik_exchange\n";
    return 1;
}
#endif

} // namespace

// --help and --version win anywhere in the arguments, before any parsing: "create x --help" prints
// the help.
int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    for (const std::string& arg : args) {
        if (arg == "--help") {
            std::cout << kUsage << tools::kSafetyUsage << kUsageEnd;
            return 0;
        }
        if (arg == "--version") {
            std::cout << "zarvik_db " << zarvik::kVersion << '\n';
            return 0;
        }
    }

#ifndef ZARVIK_DB_EXCHANGE
    // Exchange verbs are handed off before the lock folder is provided and before parse.
    if (!args.empty() && isExchangeVerb(args[0]))
        return runExchangeTool(argv);
#endif
    int rc = 0;
    try {
        fb::lockfolder::provide();
        // An empty result means the arguments are not a safety command. Otherwise the value is the
        // exit code, and 2 also prints the usage. The client library is shut down here because
        // this return skips the shutdown at the end.
        if (const auto safety = tools::runSafetyCommand(args, std::cout, std::cerr)) {
            if (*safety == 2)
                std::cerr << kUsage << tools::kSafetyUsage << kUsageEnd;
            fb::ClientLibrary::shutdownAll();
            return *safety;
        }
        const Command cmd = parse(args);
        // Kept until the end of the try block, so the interruption handling covers all of run.
        std::optional<tools::Interruption> interruption;
        if (writes(cmd))
            interruption.emplace();
        run(cmd);
    } catch (const UsageError& e) {
        std::cerr << "zarvik_db: " << e.message << '\n' << kUsage << tools::kSafetyUsage << kUsageEnd;
        rc = 2;
    } catch (const tools::Interrupted& e) {
        std::cerr << "zarvik_db: interrupted: " << e.what() << '\n';
        // Follows the shell convention: for example, SIGINT (2) gives 130.
        rc = 128 + tools::Interruption::signal();
    } catch (const std::exception& e) {
        std::cerr << "zarvik_db: " << e.what() << '\n';
        rc = 1;
    }
    // Reached on every path except the early returns above, whichever handler ran.
    fb::ClientLibrary::shutdownAll();
    return rc;
}
