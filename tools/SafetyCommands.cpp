/*
 * Dispatches the backup, restore, check and lock-folder verbs. runSafetyCommand claims just those
 * names, parse splits the arguments into positionals and the options the verb accepts, and run
 * calls the matching work function and prints the outcome. Argument mistakes are thrown as Usage
 * and become exit code 2 with the message on err; whatever the work throws passes through. A
 * damaged database makes check return 1, and other finished commands return 0.
 */
#include "tools/SafetyCommands.h"

#include "fbclient/FbLockFolder.h"
#include "tools/DatabaseBackup.h"

#include <charconv>

namespace tools {

const char* const kSafetyUsage = "       zarvik_db backup DATABASE [DIR] [--keep N] [--if-older-than HOURS]\n"
                                 "                        [--admin-password-file FILE]\n"
                                 "       zarvik_db restore BACKUP DATABASE [--replace]\n"
                                 "       zarvik_db check DATABASE\n"
                                 "       zarvik_db lock-folder\n";

namespace {

// Thrown only for argument mistakes, so these stay apart from errors of the work itself.
struct Usage {
    std::string message;
};

// The whole text must be a non-negative int: '12' gives 12, while '12h', '-1', an empty text or a
// value past int range are refused.
int number(const std::string& option, const std::string& text) {
    int value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size() || value < 0)
        throw Usage{option + " wants a non-negative number, got '" + text + "'"};
    return value;
}

// Positional arguments and the options this command takes (with a value unless listed in flags).
struct Parsed {
    std::vector<std::string> positional;
    std::optional<std::string> keep, olderThan, adminPasswordFile;
    bool replace = false;
};

Parsed parse(const std::vector<std::string>& args, std::size_t minPositional, std::size_t maxPositional) {
    Parsed p;
    const std::string& verb = args[0];
    // args[0] is the verb. An option's value is the next argument, so a value option with nothing
    // after it is refused as unexpected.
    for (std::size_t i = 1; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (verb == "backup" && (a == "--keep" || a == "--if-older-than") && i + 1 < args.size())
            (a == "--keep" ? p.keep : p.olderThan) = args[++i];
        else if (verb == "backup" && a == "--admin-password-file" && i + 1 < args.size())
            p.adminPasswordFile = args[++i];
        else if (verb == "restore" && a == "--replace")
            p.replace = true;
        else if (a.size() > 1 && a[0] == '-')
            throw Usage{"unexpected argument '" + a + "'"};
        else
            p.positional.push_back(a);
    }
    // For restore, one positional means DATABASE is missing and none means BACKUP is missing. The
    // other verbs can only miss DATABASE.
    if (p.positional.size() < minPositional)
        throw Usage{verb + ": missing " +
                    (verb == "restore" && p.positional.size() == 1 ? "DATABASE"
                     : verb == "restore"                           ? "BACKUP"
                                                                   : "DATABASE")};
    if (p.positional.size() > maxPositional)
        throw Usage{"unexpected argument '" + p.positional[maxPositional] + "'"};
    return p;
}

int run(const std::vector<std::string>& args, std::ostream& out) {
    const std::string& verb = args[0];
    if (verb == "lock-folder") {
        parse(args, 0, 0);
        out << fb::lockfolder::current() << '\n';
        return 0;
    }
    if (verb == "backup") {
        const Parsed p = parse(args, 1, 2);
        BackupOptions options;
        options.database = p.positional[0];
        if (p.adminPasswordFile)
            options.adminPasswordFile = *p.adminPasswordFile;
        // A name containing ':' gets no default DIR, because the default is a backups folder
        // beside a local file.
        if (p.positional.size() < 2 && p.positional[0].find(':') != std::string::npos)
            throw Usage{"backup: a server's database needs DIR"};
        // For example, data/x.fdb run from /srv gives /srv/data/backups.
        options.dir = p.positional.size() > 1
                          ? std::filesystem::path(p.positional[1])
                          : std::filesystem::absolute(options.database).parent_path() / "backups";
        if (p.keep)
            options.keep = number("--keep", *p.keep);
        // Hours become seconds: 24 becomes 86400.
        if (p.olderThan)
            options.skipIfNewerThan = number("--if-older-than", *p.olderThan) * 3600;
        const BackupResult r = backupDatabase(options);
        // A non-empty skipped text means no copy was made and says why; this still counts as
        // success.
        if (!r.skipped.empty()) {
            out << "копия не делалась: " << r.skipped << '\n';
            return 0;
        }
        out << r.file.string() << ": " << r.subscribers << " абонентов, копия проверена восстановлением\n";
        for (const auto& old : r.removed)
            out << "удалена старая копия " << old.string() << '\n';
        return 0;
    }
    if (verb == "restore") {
        const Parsed p = parse(args, 2, 2);
        restoreDatabase(p.positional[0], p.positional[1], p.replace);
        out << p.positional[1] << " восстановлена из " << p.positional[0] << '\n';
        return 0;
    }
    // Only check is left here, the one other verb runSafetyCommand lets through.
    const Parsed p = parse(args, 1, 1);
    const CheckResult r = checkDatabase(p.positional[0]);
    if (r.sound) {
        out << p.positional[0] << ": база данных цела, проверка ошибок не нашла\n";
        return 0;
    }
    out << p.positional[0] << ": база данных повреждена. Проверка сообщила:\n";
    for (const auto& line : r.findings)
        out << "  " << line << '\n';
    out << "Восстановите её из резервной копии (zarvik_db restore).\n";
    return 1;
}

} // namespace

std::optional<int> runSafetyCommand(const std::vector<std::string>& args, std::ostream& out,
                                    std::ostream& err) {
    // nullopt leaves any other verb to the caller.
    if (args.empty() ||
        (args[0] != "backup" && args[0] != "restore" && args[0] != "check" && args[0] != "lock-folder"))
        return std::nullopt;
    try {
        return run(args, out);
    } catch (const Usage& u) {
        err << "zarvik_db: " << u.message << '\n';
        return 2;
    }
}

} // namespace tools
