// zarvik_db: creates, fills and prints directory databases for administrators and developers.
#include "fbclient/FbAttachment.h"
#include "fbclient/FbClient.h"
#include "fbclient/FbError.h"
#include "tools/DirectoryFill.h"
#include "tools/DirectoryPrinter.h"
#include "tools/DirectorySchema.h"
#include "tools/ServerSetup.h"

#include <charconv>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

namespace {

const char* const kUsage =
    "usage: zarvik_db create DATABASE [--admin-password-file FILE]\n"
    "       zarvik_db demo FILE [--count N]\n"
    "       zarvik_db generate FILE --count N\n"
    "       zarvik_db print DATABASE\n"
    "       zarvik_db adduser SERVER [--admin-password-file FILE]\n"
    "       zarvik_db alias PATH [NAME]\n"
    "DATABASE: a file here, or through a server: HOST:PATH, HOST/PORT:ALIAS, inet://HOST/ALIAS\n";

const char* const kDebianAdminPasswordFile = "/etc/firebird/3.0/SYSDBA.password";

struct UsageError {
    std::string message;
};

struct Command {
    std::string name;
    std::string file; // the database, the server (adduser) or the path (alias)
    std::optional<int> count;
    std::string adminPasswordFile = kDebianAdminPasswordFile;
    std::string alias = "zarvik";
};

int parseCount(const std::string& text) {
    int value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size() || value < 0)
        throw UsageError{"--count wants a non-negative number, got '" + text + "'"};
    return value;
}

Command parse(const std::vector<std::string>& args) {
    if (args.size() < 2)
        throw UsageError{args.empty() ? "no command" : "no DATABASE"};
    Command cmd{args[0], args[1], std::nullopt};
    for (std::size_t i = 2; i < args.size(); ++i) {
        if (args[i] == "--count" && i + 1 < args.size() && (cmd.name == "demo" || cmd.name == "generate"))
            cmd.count = parseCount(args[++i]);
        else if (args[i] == "--admin-password-file" && i + 1 < args.size() &&
                 (cmd.name == "adduser" || cmd.name == "create"))
            cmd.adminPasswordFile = args[++i];
        else if (cmd.name == "alias" && i == 2)
            cmd.alias = args[i];
        else
            throw UsageError{"unexpected argument '" + args[i] + "'"};
    }
    if (cmd.name == "generate" && !cmd.count)
        throw UsageError{"generate needs --count N"};
    if (cmd.name != "create" && cmd.name != "demo" && cmd.name != "generate" && cmd.name != "print" &&
        cmd.name != "adduser" && cmd.name != "alias")
        throw UsageError{"unknown command '" + cmd.name + "'"};
    return cmd;
}

void run(const Command& cmd) {
    if (cmd.name == "create") {
        // The engine's own message for an existing file names neither the file nor the cause.
        if (!tools::isServerName(cmd.file) && std::filesystem::exists(cmd.file))
            throw fb::Error(cmd.file + " already exists");
        if (tools::isServerName(cmd.file)) {
            const tools::AdminCredentials admin = tools::readAdminCredentials(cmd.adminPasswordFile);
            tools::DirectoryDatabase::createOnServer(cmd.file, admin.user, admin.password);
        } else {
            tools::DirectoryDatabase::create(cmd.file);
        }
        std::cout << "created " << cmd.file << '\n';
    } else if (cmd.name == "demo") {
        tools::FillOptions options = tools::demoOptions();
        options.count = cmd.count.value_or(options.count);
        tools::fillDirectory(cmd.file, options);
        std::cout << cmd.file << ": " << options.count << " demo subscribers\n";
    } else if (cmd.name == "generate") {
        tools::FillOptions options;
        options.count = *cmd.count;
        options.progress = [&](int done) {
            std::cerr << '\r' << done << " / " << options.count << std::flush;
        };
        tools::fillDirectory(cmd.file, options);
        std::cerr << '\n';
        std::cout << cmd.file << ": " << options.count << " subscribers\n";
    } else if (cmd.name == "adduser") {
        std::cout << tools::setUpDirectoryUser(cmd.file, tools::readAdminCredentials(cmd.adminPasswordFile))
                  << '\n';
    } else if (cmd.name == "alias") {
        std::cout << tools::databasesConfLine(cmd.file, cmd.alias) << '\n';
    } else {
        if (!tools::isServerName(cmd.file) && !std::filesystem::exists(cmd.file))
            throw fb::Error(cmd.file + " does not exist");
        fb::Attachment att = tools::DirectoryDatabase::attach(cmd.file);
        tools::printDirectory(att, std::cout);
    }
}

} // namespace

int main(int argc, char** argv) {
    int rc = 0;
    try {
        run(parse(std::vector<std::string>(argv + 1, argv + argc)));
    } catch (const UsageError& e) {
        std::cerr << "zarvik_db: " << e.message << '\n' << kUsage;
        rc = 2;
    } catch (const std::exception& e) {
        std::cerr << "zarvik_db: " << e.what() << '\n';
        rc = 1;
    }
    fb::ClientLibrary::shutdownAll();
    return rc;
}
