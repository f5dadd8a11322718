/*
 * Shows the framework's modal message boxes through a single helper, run. It parents the box to
 * the window of the given widget, or to the active window when there is none, gives the standard
 * buttons fixed English captions, names the box and runs it application-modal. The public calls
 * differ only in icon, caption, buttons, default button and object name. showDialog turns a dialog
 * type into an icon and caption and takes the lowest standard button bit set as the default.
 */
#include "dbwidgets/MessageBoxes.h"

#include "dbwidgets/ApplicationTitle.h"

#include <QAbstractButton>
#include <QApplication>

namespace {

QWidget* ownerFor(QWidget* parent) {
    // The top-level window of the widget owns the box rather than a child control; with no widget
    // it is the active window, which may be null.
    if (parent)
        return parent->window();
    return QApplication::activeWindow();
}

QMessageBox::StandardButton run(QMessageBox::Icon icon, const QString& caption, const QString& text,
                                QMessageBox::StandardButtons buttons,
                                QMessageBox::StandardButton defaultButton, const char* objectName,
                                QWidget* parent) {
    QMessageBox box(icon, caption, text, buttons, ownerFor(parent));
    MessageBoxes::keepButtonTexts(box);
    box.setObjectName(QString::fromLatin1(objectName));
    box.setDefaultButton(defaultButton);
    box.setWindowModality(Qt::ApplicationModal);
    return static_cast<QMessageBox::StandardButton>(box.exec());
}

// Qt's untranslated captions of the buttons the framework's boxes offer.
QString englishText(QMessageBox::StandardButton button) {
    switch (button) {
    case QMessageBox::Ok:
        return QStringLiteral("OK");
    case QMessageBox::Cancel:
        return QStringLiteral("Cancel");
    case QMessageBox::Yes:
        return QStringLiteral("&Yes");
    case QMessageBox::No:
        return QStringLiteral("&No");
    case QMessageBox::YesToAll:
        return QStringLiteral("Yes to &All");
    case QMessageBox::NoToAll:
        return QStringLiteral("N&o to All");
    case QMessageBox::Abort:
        return QStringLiteral("Abort");
    case QMessageBox::Retry:
        return QStringLiteral("Retry");
    case QMessageBox::Ignore:
        return QStringLiteral("Ignore");
    case QMessageBox::Close:
        return QStringLiteral("Close");
    case QMessageBox::Help:
        return QStringLiteral("Help");
    default:
        // A button without an entry here keeps Qt's caption, because keepButtonTexts skips empty
        // text.
        return {};
    }
}

QMessageBox::Icon iconFor(MessageBoxes::DialogType type) {
    switch (type) {
    case MessageBoxes::DialogType::Warning:
        return QMessageBox::Warning;
    case MessageBoxes::DialogType::Error:
        return QMessageBox::Critical;
    case MessageBoxes::DialogType::Information:
        return QMessageBox::Information;
    case MessageBoxes::DialogType::Confirmation:
        return QMessageBox::Question;
    }
    // Reached only for a value outside the enum.
    return QMessageBox::NoIcon;
}

} // namespace

void MessageBoxes::showError(const QString& message, QWidget* parent) {
    run(QMessageBox::Critical, ApplicationTitle::get(), message, QMessageBox::Ok, QMessageBox::Ok,
        errorBoxName, parent);
}

void MessageBoxes::showMessage(const QString& text, QWidget* parent) {
    run(QMessageBox::NoIcon, ApplicationTitle::get(), text, QMessageBox::Ok, QMessageBox::Ok, messageBoxName,
        parent);
}

QMessageBox::StandardButton MessageBoxes::showDialog(const QString& text, DialogType type,
                                                     QMessageBox::StandardButtons buttons, QWidget* parent) {
    // The first button offered is the default one, as in the framework's typed dialogs.
    QMessageBox::StandardButton first = QMessageBox::NoButton;
    // The bits are scanned in rising order. For Ok|Cancel, Ok (0x400) lies below Cancel
    // (0x400000), so Ok becomes the default; when no bit is set, the default stays NoButton.
    for (uint bit = QMessageBox::FirstButton; bit <= QMessageBox::LastButton; bit <<= 1) {
        if (buttons.testFlag(static_cast<QMessageBox::StandardButton>(bit))) {
            first = static_cast<QMessageBox::StandardButton>(bit);
            break;
        }
    }
    return run(iconFor(type), caption(type), text, buttons, first, typedDialogName, parent);
}

bool MessageBoxes::confirm(const QString& text, QWidget* parent) {
    // Through showDialog, OK becomes the default button, since its bit is the lower one.
    return showDialog(text, DialogType::Confirmation, QMessageBox::Ok | QMessageBox::Cancel, parent) ==
           QMessageBox::Ok;
}

bool MessageBoxes::question(const QString& caption, const QString& text, QWidget* parent) {
    // question does not go through showDialog: it takes the caller's caption and carries its own
    // object name.
    return run(QMessageBox::Question, caption, text, QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes,
               questionBoxName, parent) == QMessageBox::Yes;
}

void MessageBoxes::keepButtonTexts(QMessageBox& box) {
    for (QAbstractButton* button : box.buttons()) {
        // A button that is not a standard one maps to NoButton, which englishText turns into empty
        // text, so its caption stays.
        const QString text = englishText(box.standardButton(button));
        if (!text.isEmpty())
            button->setText(text);
    }
}

QString MessageBoxes::caption(DialogType type) {
    switch (type) {
    case DialogType::Warning:
        return QStringLiteral("Warning");
    case DialogType::Error:
        return QStringLiteral("Error");
    case DialogType::Information:
        return QStringLiteral("Information");
    case DialogType::Confirmation:
        return QStringLiteral("Confirm");
    }
    // Reached only for a value outside the enum.
    return {};
}
