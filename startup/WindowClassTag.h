#pragma once

#include <QByteArray>
#include <QObject>

class QWidget;

namespace startup {

// Keeps the window class on a top-level window's native window, also when Qt recreates it.
class WindowClassTag : public QObject {
    Q_OBJECT
public:
    // Owned by the window.
    WindowClassTag(QWidget* window, const QByteArray& windowClass);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* m_window;
    QByteArray m_windowClass;
};

} // namespace startup
