#pragma once

#include <QMessageBox>
#include <QString>

class QWidget;

// The framework's standard boxes. Each is a real QMessageBox with an object name, shown modally,
// so a test can find the active modal widget and answer it.
class MessageBoxes {
public:
    enum class DialogType { Warning, Error, Information, Confirmation };

    static constexpr const char* errorBoxName = "errorBox";
    static constexpr const char* messageBoxName = "messageBox";
    static constexpr const char* typedDialogName = "typedDialog";
    static constexpr const char* questionBoxName = "questionBox";

    // Stop icon, OK, the application title as caption.
    static void showError(const QString& message, QWidget* parent = nullptr);
    // No icon, OK, the application title as caption.
    static void showMessage(const QString& text, QWidget* parent = nullptr);
    // Caption and icon of the type ("Confirm" for a confirmation); returns the button pressed.
    static QMessageBox::StandardButton showDialog(const QString& text, DialogType type,
                                                  QMessageBox::StandardButtons buttons,
                                                  QWidget* parent = nullptr);
    // The delete question of the grid: a confirmation with OK and Cancel; true on OK.
    static bool confirm(const QString& text, QWidget* parent = nullptr);
    // The system question box: Yes/No, question icon, Yes default; true on Yes.
    static bool question(const QString& caption, const QString& text, QWidget* parent = nullptr);

    static QString caption(DialogType type);

    // Gives the box's standard buttons their English captions ("OK", "Cancel", "&Yes", "&No", …): they
    // belong to the boxes' fixed texts, while the rest of Qt's buttons are translated.
    static void keepButtonTexts(QMessageBox& box);
};
