#pragma once

#include <QMessageBox>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QTimer>

#include <vector>

// Answers modal boxes while a test runs: each box that becomes the active modal widget is recorded
// and the named button pressed. Keeps answering until it is destroyed.
class ModalAnswerer : public QObject {
    Q_OBJECT
public:
    struct Box {
        QString objectName;
        QString title;
        QString text;
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        QStringList buttons; // texts without '&'
        QString defaultButton;
        Qt::WindowModality modality = Qt::NonModal;
    };

    explicit ModalAnswerer(const QString& button);

    const std::vector<Box>& boxes() const { return m_boxes; }

private:
    void poll();

    QString m_button;
    QTimer m_timer;
    QPointer<QWidget> m_answered;
    std::vector<Box> m_boxes;
};
