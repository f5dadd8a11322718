#pragma once

#include <QByteArray>
#include <QString>

#include <stdexcept>

// Why a file could not be read, in words for the user: the system's text, or ours for a file that is
// not a regular one.
class FileReadError : public std::runtime_error {
public:
    explicit FileReadError(const QString& reason)
        : std::runtime_error(reason.toStdString())
        , m_reason(reason) {}
    const QString& reason() const { return m_reason; }

private:
    QString m_reason;
};

// A regular file opened for reading. Opening never blocks (a FIFO or a device is opened without
// waiting and then refused by its kind), and reading takes at most the size the file had when it
// was opened, so a file that grows or a link to an endless device cannot be read without bound.
class RegularFile {
public:
    // Throws FileReadError.
    explicit RegularFile(const QString& path);
    ~RegularFile();
    RegularFile(const RegularFile&) = delete;
    RegularFile& operator=(const RegularFile&) = delete;

    qint64 size() const { return m_size; }
    // Up to size() bytes; fewer when the file shrank meanwhile. Throws FileReadError.
    QByteArray readAll();

private:
    int m_fd = -1;
    qint64 m_size = 0;
};
