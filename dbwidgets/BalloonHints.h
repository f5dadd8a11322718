#pragma once

#include <QObject>
#include <QPointer>
#include <QTimer>

#include <memory>

class BalloonTip;
class QWidget;

// While it exists, every widget hint of the program shows in a balloon instead of the standard
// tooltip. The application's tooltip delays decide when a hint comes.
class BalloonHints : public QObject {
    Q_OBJECT
public:
    explicit BalloonHints(QObject* owner = nullptr);
    ~BalloonHints() override;

    // Shows a hint pointing at a screen position, as the mouse resting there would.
    void showHint(const QString& text, QPoint globalPos, QWidget* over = nullptr);
    void hideHint();
    // The balloon on screen, or nullptr.
    BalloonTip* visibleBalloon() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::unique_ptr<BalloonTip> m_tip;
    QPointer<QWidget> m_over;
    QTimer m_hideTimer;
};
