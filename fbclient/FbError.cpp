/*
 * Turns a failed status into a DatabaseError. throwIfFailed collects the isc_arg_gds codes from
 * the status vector, has the client library format the whole status as text, and splits that text
 * into one entry per line. DatabaseError keeps both lists: its what() text is the entries joined
 * by line breaks, and message() puts a name path in front and ends each entry with a period.
 */
#include "fbclient/FbError.h"

#include <firebird/Interface.h>

#include <algorithm>

namespace fb {

namespace {

std::string joinTexts(const std::vector<std::string>& texts) {
    std::string joined;
    for (const auto& t : texts) {
        if (!joined.empty())
            joined += '\n';
        joined += t;
    }
    return joined;
}

std::vector<std::string> splitFormattedStatus(std::string_view formatted) {
    std::vector<std::string> texts;
    std::size_t start = 0;
    // The bound is <= so that a last line without a trailing line break is still read; a text
    // ending in '\n' yields one empty line, which is then dropped.
    while (start <= formatted.size()) {
        std::size_t end = formatted.find('\n', start);
        if (end == std::string_view::npos)
            end = formatted.size();
        std::string_view line = formatted.substr(start, end - start);
        // Lines after the first are marked with a leading '-', which is stripped, as are trailing
        // carriage returns and blanks.
        if (!line.empty() && line.front() == '-')
            line.remove_prefix(1);
        while (!line.empty() && (line.back() == '\r' || line.back() == ' '))
            line.remove_suffix(1);
        if (!line.empty())
            texts.emplace_back(line);
        start = end + 1;
    }
    return texts;
}

} // namespace

DatabaseError::DatabaseError(std::vector<std::string> texts, std::vector<std::intptr_t> codes)
    : Error(joinTexts(texts))
    , m_texts(std::move(texts))
    , m_codes(std::move(codes)) {}

bool DatabaseError::hasCode(std::intptr_t code) const {
    return std::find(m_codes.begin(), m_codes.end(), code) != m_codes.end();
}

// Each text is closed with a period unless it already ends with one, so "lock conflict" becomes
// "lock conflict.".
std::string DatabaseError::message(std::string_view namePath) const {
    std::string msg(namePath);
    msg += ":\n";
    for (const auto& t : m_texts) {
        msg += t;
        if (t.back() != '.')
            msg += '.';
        msg += '\n';
    }
    return msg;
}

void throwIfFailed(Firebird::IStatus* status, Firebird::IUtil* util) {
    if (!(status->getState() & Firebird::IStatus::STATE_ERRORS))
        return;

    std::vector<std::intptr_t> codes;
    // Walks the status vector entry by entry: an isc_arg_cstring entry takes three slots (kind,
    // length, pointer), every other kind two (kind, value).
    for (const std::intptr_t* v = status->getErrors(); v && *v != isc_arg_end;) {
        const std::intptr_t kind = v[0];
        if (kind == isc_arg_gds)
            codes.push_back(v[1]);
        v += (kind == isc_arg_cstring) ? 3 : 2;
    }

    // The formatted text can be long (object names, SQL fragments): grow until it fits.
    std::string buffer(1024, '\0');
    for (;;) {
        const unsigned len = util->formatStatus(buffer.data(), static_cast<unsigned>(buffer.size()), status);
        // Output shorter than the buffer less one counts as complete. Otherwise the buffer grows
        // fourfold, 1024, 4096 and so on, and stops once it reaches 1 MiB, keeping whatever text
        // fits.
        if (len < buffer.size() - 1 || buffer.size() >= 1 << 20) {
            buffer.resize(std::min<std::size_t>(len, buffer.size()));
            break;
        }
        buffer.resize(buffer.size() * 4);
    }
    throw DatabaseError(splitFormattedStatus(buffer), std::move(codes));
}

} // namespace fb
