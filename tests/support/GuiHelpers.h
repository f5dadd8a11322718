#pragma once

#include <QApplication>
#include <QString>
#include <QTest>

// Types text into whatever has the focus, one key event per character: keyClicks cannot send Cyrillic.
inline void typeText(const QString& text) {
    for (const QChar ch : text) {
        QWidget* target = QApplication::focusWidget();
        if (!target)
            return;
        QTest::sendKeyEvent(QTest::Click, target, Qt::Key_unknown, QString(ch), Qt::NoModifier);
    }
}

// Types into one widget, whether or not it has the focus.
inline void typeInto(QWidget* target, const QString& text) {
    for (const QChar ch : text)
        QTest::sendKeyEvent(QTest::Click, target, Qt::Key_unknown, QString(ch), Qt::NoModifier);
}

inline void pressKey(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    if (QWidget* target = QApplication::focusWidget())
        QTest::keyClick(target, key, modifiers);
}
