#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace Firebird {
class IStatus;
class IUtil;
} // namespace Firebird

namespace fb {

// Base of every error raised by the client layer.
class Error : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The client library could not be loaded or lacks an entry point. Its text stands alone:
// it carries no component path.
class LoadError : public Error {
public:
    using Error::Error;
};

// An error reported by the database through a status vector.
class DatabaseError : public Error {
public:
    DatabaseError(std::vector<std::string> texts, std::vector<std::intptr_t> codes);

    // The database's texts, one per status entry, as the client library formats them.
    const std::vector<std::string>& texts() const { return m_texts; }
    // isc_arg_gds codes of the status vector, primary code first.
    const std::vector<std::intptr_t>& codes() const { return m_codes; }
    bool hasCode(std::intptr_t code) const;

    // "Owner.Component:\n" followed by each text ending with a period and a line break.
    std::string message(std::string_view namePath) const;

private:
    std::vector<std::string> m_texts;
    std::vector<std::intptr_t> m_codes;
};

// Throws DatabaseError when the status holds an error.
void throwIfFailed(Firebird::IStatus* status, Firebird::IUtil* util);

} // namespace fb
