#pragma once

#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace tools {

// zarvik_db import / export / pdf: the verbs' own arguments after DATABASE and FILE, and their work.
bool isExchangeCommand(const std::string& name);
// Throws std::invalid_argument for arguments that make no sense, before anything is opened.
void checkExchangeArguments(const std::string& name, const std::vector<std::string>& args);
// Prints the one-line summary to out, rejected records to err. stopRequested is asked between rows: true
// stops the import with nothing stored (Interrupted).
void runExchangeCommand(const std::string& name, const std::string& database,
                        const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                        const std::function<bool()>& stopRequested);

} // namespace tools
