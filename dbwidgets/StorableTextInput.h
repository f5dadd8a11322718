#pragma once

#include <QClipboard>
#include <QObject>
#include <QString>

class QKeyEvent;
class QLineEdit;

// Keeps what the user types, pastes or drops into a line edit the text the database will store and
// search, as it is shown. Input is composed first (NFC: "и" and a combining breve become "й", also
// across two keystrokes); then control and format characters and characters the database's code page
// cannot hold are dropped. A keystroke of such a character does nothing; a paste keeps the rest. What
// stays is one stored character per character, so the edit's maximum length counts stored characters.
// Drops are not taken.
class StorableTextInput : public QObject {
    Q_OBJECT
public:
    // Owned by the edit.
    static StorableTextInput* install(QLineEdit* edit);

    // The storable part of text: composed, without the characters the code page cannot hold, control
    // characters and format characters; at most maxLength characters when maxLength >= 0.
    static QString storable(const QString& text, int maxLength = -1);

    // Puts text in at the cursor, over the selection, as typing or pasting does: made storable, cut to
    // the room the maximum length leaves, a leading combining mark composed with the character before
    // the cursor. Nothing changes when nothing of a non-empty text is storable.
    static void insert(QLineEdit* edit, const QString& text);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit StorableTextInput(QLineEdit* edit);
    bool filterKey(QKeyEvent* event);
    void paste(QClipboard::Mode mode);
    void showContextMenu(const QPoint& globalPos);

    QLineEdit* m_edit;
};
