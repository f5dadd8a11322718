#pragma once

#include "exchange/Subscriber.h"
#include "exchange/TextEncoding.h"

#include <functional>
#include <string>

namespace exchange {

// vCard 2.1, 3.0 and 4.0: folded lines, QUOTED-PRINTABLE with soft line breaks, CHARSET=, backslash escapes.
// N (or FN) is the name, the first TEL the phone, ADR's street part the address, NOTE the notes, CATEGORIES
// the groups (those named are 1, the others 0), PHOTO (base64 or a data: address) the photo when it is a
// JPEG. Reads card by card; the file is never held whole.
class VCardReader {
public:
    // readMore gives the next piece of bytes, an empty one at the end. Text without CHARSET= is in
    // `encoding`.
    VCardReader(std::function<std::string()> readMore, Encoding encoding);

    // False at the end. A card without END:VCARD throws ExchangeError naming its first line.
    bool next(SourceRecord& record);

private:
    bool readLine(std::string& line);

    std::function<std::string()> m_readMore;
    Encoding m_encoding;
    std::string m_buffer;
    std::size_t m_pos = 0;
    bool m_atEnd = false;
    qint64 m_line = 0;
    std::string m_pending; // a line read ahead while unfolding
    bool m_hasPending = false;
};

// A vCard 3.0 of a subscriber, UTF-8, CRLF, lines folded at 75 bytes.
std::string writeVCard(const Subscriber& subscriber);

// Whether a file starting with these bytes (after a byte-order mark) holds vCards.
bool looksLikeVCard(std::string_view start);

} // namespace exchange
