/*
 * Polls every 10 ms for the active modal widget and answers each new one once. Its object name,
 * title and modality, plus text, icon and button texts for a QMessageBox, are recorded in m_boxes.
 * Then the button whose text without '&' equals m_button is clicked. A box without such a button,
 * or a modal that is not a QMessageBox, is closed instead.
 */
#include "tests/support/ModalAnswerer.h"

#include <QAbstractButton>
#include <QApplication>
#include <QPushButton>

ModalAnswerer::ModalAnswerer(const QString& button)
    : m_button(button) {
    connect(&m_timer, &QTimer::timeout, this, &ModalAnswerer::poll);
    m_timer.start(10);
}

void ModalAnswerer::poll() {
    QWidget* modal = QApplication::activeModalWidget();
    // m_answered is a QPointer and turns null once the answered box is deleted; a box still open
    // after its answer is skipped rather than recorded twice.
    if (!modal || !modal->isVisible() || modal == m_answered)
        return;
    // Progress of long work asks nothing; it goes when the work is done.
    if (modal->objectName() == QLatin1String("WorkProgress"))
        return;
    m_answered = modal;
    Box box;
    box.objectName = modal->objectName();
    box.title = modal->windowTitle();
    box.modality = modal->windowModality();
    auto* messageBox = qobject_cast<QMessageBox*>(modal);
    QAbstractButton* toPress = nullptr;
    if (messageBox) {
        box.text = messageBox->text();
        box.icon = messageBox->icon();
        if (messageBox->defaultButton())
            box.defaultButton = messageBox->defaultButton()->text().remove(QLatin1Char('&'));
        for (QAbstractButton* b : messageBox->buttons()) {
            const QString text = b->text().remove(QLatin1Char('&'));
            box.buttons << text;
            if (text == m_button)
                toPress = b;
        }
    }
    m_boxes.push_back(box);
    if (toPress)
        toPress->click();
    else
        modal->close();
}
