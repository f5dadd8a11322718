#pragma once

#include <QObject>

#include <functional>

class QWidget;

// Runs a window's activation handler when the window becomes the program's active window: at its
// first activation, and when the user comes back to it from another window of the same program (a
// dialog, a message box, another of its windows). When the whole program comes back from another
// program the handler does not run, so the focus stays where the user left it.
class FormActivation : public QObject {
    Q_OBJECT
public:
    // Owned by the window.
    FormActivation(QWidget* window, std::function<void()> handler);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* m_window;
    std::function<void()> m_handler;
    bool m_activatedBefore = false;
    // Whether one of the program's windows had the focus before the activation being delivered: the
    // application announces the new focus window only after it has sent the activation, and announces
    // none while another program is active. A flag, not the window: a closed message box is gone by the
    // time the window under it is activated again.
    bool m_programWasActive;
};
