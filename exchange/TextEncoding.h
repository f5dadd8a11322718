#pragma once

#include <QString>
#include <QStringDecoder>

#include <optional>
#include <string_view>

namespace exchange {

// The encodings files of subscribers come in: spreadsheets (Windows-1251, UTF-8, UTF-16 "Unicode text"),
// DOS and billing exports (CP866), old Unix mail and exports (KOI8-R).
enum class Encoding { Utf8, Utf16Le, Utf16Be, Windows1251, Cp866, Koi8r };

QString encodingName(Encoding encoding);
// Accepts the usual spellings: "utf-8", "cp1251", "windows-1251", "866", "koi8-r", ... case-insensitive.
std::optional<Encoding> encodingFromName(const QString& name);

struct EncodingGuess {
    Encoding encoding = Encoding::Utf8;
    int bomLength = 0; // bytes of a byte-order mark at the start, 0 without one
};

// A byte-order mark decides; else valid UTF-8 (the sample may end inside a character unless it is the whole
// file); else the single-byte encoding whose text reads most like Russian.
EncodingGuess detectEncoding(std::string_view sample, bool wholeFile);

// How much a text looks like Russian: letter frequencies, case inside words, stray symbols. Higher is
// likelier; only comparable between decodings of the same bytes.
double russianLikeness(const QString& text);

// Decodes a byte stream piece by piece; a character cut between two pieces is kept for the next.
class TextDecoder {
public:
    explicit TextDecoder(Encoding encoding);
    QString decode(std::string_view bytes);
    // Whether bytes were not valid in the encoding (they became U+FFFD).
    bool hasError() const;

private:
    Encoding m_encoding;
    QStringDecoder m_unicode;
};

QString decodeText(std::string_view bytes, Encoding encoding);

} // namespace exchange
