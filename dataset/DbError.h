#pragma once

#include <QString>

#include <exception>
#include <string>

class QObject;

// An error of the dataset layer, with the text the user sees.
class DbError : public std::exception {
public:
    explicit DbError(QString message)
        : m_message(std::move(message))
        , m_utf8(m_message.toStdString()) {}
    const QString& message() const { return m_message; }
    const char* what() const noexcept override { return m_utf8.c_str(); }

private:
    QString m_message;
    std::string m_utf8;
};

// The user gave up waiting for rows (Cancel, Esc): the operation that waited ends, nothing to report.
class WaitCancelled : public std::exception {
public:
    const char* what() const noexcept override { return "waiting for rows was given up"; }
};

// The component's name path, owner first, joined by periods: "DataModule2.pFIBDataSet1.SelectQuery".
QString namePath(const QObject* component);
