#pragma once

#include <QStringList>
#include <QtGlobal>

// Collects the Qt warnings sent while it lives, so a test can fail on them; they still reach the
// handler that was installed before. The offscreen platform's notices about what it cannot do
// (size hints, window activation) are platform noise and are left out.
class QtWarnings {
public:
    QtWarnings();
    ~QtWarnings();
    QtWarnings(const QtWarnings&) = delete;
    QtWarnings& operator=(const QtWarnings&) = delete;

    const QStringList& messages() const { return m_messages; }
    QString text() const { return m_messages.join(QLatin1Char('\n')); }

private:
    static void handle(QtMsgType type, const QMessageLogContext& context, const QString& message);

    QStringList m_messages;
    QtWarnings* m_outer;
    QtMessageHandler m_previous;
};
