/*
 * Filters what goes into a QLineEdit so that only text StorableText keeps gets in. An event filter
 * on the edit catches key presses, committed input-method text, middle-button paste and the
 * context menu. Text that would pass unchanged reaches the edit as usual; other text is cleaned by
 * storable and put in through insert. insert replaces the selection, joins a leading combining
 * mark to the character before it when the two compose, and cuts the piece to the edit's maximum
 * length. The object is a child of the edit.
 */
#include "dbwidgets/StorableTextInput.h"

#include "dataset/StorableText.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>

#include <algorithm>

namespace {

// Text that the edit would take as it is: nothing to drop, nothing to compose with what stands before.
bool takenAsIs(const QString& text) {
    // A leading mark always goes through insert, even when it is storable, because it may have to
    // compose with the character before the cursor.
    return !text.isEmpty() && !text.front().isMark() && StorableTextInput::storable(text) == text;
}

// Typing in the edit's sense: printable text, not a shortcut.
bool isTyping(const QKeyEvent* event) {
    const QString text = event->text();
    if (text.isEmpty())
        return false;
    const QChar c = text.front();
    // Format characters count as typing even though they are not printable.
    if (c.category() == QChar::Other_Format)
        return true;
    const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
    // KeypadModifier is masked out, so a keypad key held with Ctrl still counts as a shortcut.
    if (mods == Qt::ControlModifier || mods == (Qt::ControlModifier | Qt::ShiftModifier))
        return false;
    // A high surrogate counts as typing, so the first half of a character outside the basic plane
    // is not refused here.
    return c.isPrint() || c.category() == QChar::Other_PrivateUse || c.isHighSurrogate();
}

} // namespace

StorableTextInput::StorableTextInput(QLineEdit* edit)
    : QObject(edit)
    , m_edit(edit) {
    edit->installEventFilter(this);
    edit->setAcceptDrops(false);
}

StorableTextInput* StorableTextInput::install(QLineEdit* edit) {
    return new StorableTextInput(edit);
}

QString StorableTextInput::storable(const QString& text, int maxLength) {
    return StorableText::storable(text, maxLength);
}

void StorableTextInput::insert(QLineEdit* edit, const QString& text) {
    const QString current = edit->text();
    int start = edit->cursorPosition();
    int end = start;
    if (edit->hasSelectedText()) {
        start = edit->selectionStart();
        end = edit->selectionEnd();
    }
    // A combining mark in front belongs to the character before the cursor when the two make one
    // storable character.
    int composedBefore = 0;
    QString piece;
    if (start > 0 && !text.isEmpty() && text.front().isMark()) {
        const QChar before = current.at(start - 1);
        // Under NFC, 'e' followed by a combining acute becomes one character, 'é'. If the first
        // character comes out unchanged, nothing composed, and the mark is left to storable alone.
        const QString joined = (before + text).normalized(QString::NormalizationForm_C);
        if (joined.front() != before && StorableText::isKept(joined.front())) {
            composedBefore = 1;
            piece = joined.front() + storable(joined.mid(1));
        }
    }
    if (!composedBefore)
        piece = storable(text);
    // Non-empty text that is dropped entirely changes nothing, and the selection stays. Empty text
    // goes on and deletes the selection.
    if (piece.isEmpty() && !text.isEmpty())
        return;

    const auto kept = current.size() - (end - start) - composedBefore;
    // With maxLength 10, 8 characters in the edit and 2 selected, kept is 6 and the piece is cut
    // to 4. A recomposed character before the cursor is counted out of kept, because it is
    // replaced.
    piece.truncate(std::max<qsizetype>(0, edit->maxLength() - kept));
    if (end - start + composedBefore > 0)
        edit->setSelection(start - composedBefore, end - start + composedBefore);
    else
        edit->setCursorPosition(start);
    edit->insert(piece);
}

bool StorableTextInput::eventFilter(QObject* watched, QEvent* event) {
    // Only input is looked at: other events also reach a box being destroyed, which is no line edit any more.
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::InputMethod:
    case QEvent::MouseButtonRelease:
    case QEvent::ContextMenu:
        break;
    default:
        return false;
    }
    // Read-only edits keep their own behaviour.
    if (watched != m_edit || m_edit->isReadOnly())
        return false;
    switch (event->type()) {
    case QEvent::KeyPress:
        return filterKey(static_cast<QKeyEvent*>(event));
    case QEvent::InputMethod: {
        auto* im = static_cast<QInputMethodEvent*>(event);
        const QString commit = im->commitString();
        if (commit.isEmpty() || takenAsIs(commit))
            return false;
        // A plain commit, with no preedit, replacement or attributes, is inserted like typing.
        // Otherwise the event goes on with its commit cleaned, so the input method's composition
        // is kept.
        if (im->preeditString().isEmpty() && im->replacementLength() == 0 && im->attributes().isEmpty()) {
            insert(m_edit, commit);
            return true;
        }
        // This path neither composes with the preceding character nor cuts to maxLength here; the
        // edit's own handling does the rest.
        im->setCommitString(storable(commit), im->replacementStart(), im->replacementLength());
        return false;
    }
    case QEvent::MouseButtonRelease: {
        // The X11 selection pasted with the middle button.
        const auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() != Qt::MiddleButton || !QGuiApplication::clipboard()->supportsSelection())
            return false;
        // Clearing the selection first means the pasted text replaces nothing.
        m_edit->deselect();
        paste(QClipboard::Selection);
        return true;
    }
    case QEvent::ContextMenu:
        showContextMenu(static_cast<QContextMenuEvent*>(event)->globalPos());
        return true;
    default:
        return false;
    }
}

bool StorableTextInput::filterKey(QKeyEvent* event) {
    if (event->matches(QKeySequence::Paste)) {
        // Ctrl+Shift+Insert pastes the selection buffer where the system has one; every other
        // paste shortcut uses the clipboard.
        const bool selection = event->key() == Qt::Key_Insert &&
                               event->modifiers() == (Qt::ControlModifier | Qt::ShiftModifier) &&
                               QGuiApplication::clipboard()->supportsSelection();
        paste(selection ? QClipboard::Selection : QClipboard::Clipboard);
        event->accept();
        return true;
    }
    if (!isTyping(event) || takenAsIs(event->text()))
        return false;
    insert(m_edit, event->text());
    event->accept();
    return true;
}

void StorableTextInput::paste(QClipboard::Mode mode) {
    const QString text = QGuiApplication::clipboard()->text(mode);
    // An empty paste deletes a selected range, and does nothing when nothing is selected.
    if (!text.isEmpty() || m_edit->hasSelectedText())
        insert(m_edit, text);
}

void StorableTextInput::showContextMenu(const QPoint& globalPos) {
    QMenu* menu = m_edit->createStandardContextMenu();
    if (!menu)
        return;
    // The menu's own paste would bypass the rule. Its caption is the edit's own translation.
    const QString caption = QCoreApplication::translate("QLineEdit", "&Paste");
    for (QAction* action : menu->actions()) {
        // The part before the tab drops the shortcut shown in the action's text.
        if (action->text().section(u'\t', 0, 0) != caption)
            continue;
        // The edit's own paste connection is removed first, so the action pastes once, through
        // insert.
        disconnect(action, &QAction::triggered, m_edit, nullptr);
        connect(action, &QAction::triggered, this, [this] { paste(QClipboard::Clipboard); });
    }
    // popup does not block, so the menu deletes itself once it closes.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(globalPos);
}
