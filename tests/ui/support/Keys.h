// Keys pressed as the keyboard presses them.
#pragma once

#include <QTest>
#include <QWidget>
#include <QWindow>
#include <gtest/gtest.h>

// Makes window the active window and sends the key through its platform window, so that it takes
// the way of a real key press: shortcuts and mnemonics first, then whichever control has the focus,
// then the window itself.
inline void PressKey(QWidget& window, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    window.activateWindow();
    if (!QTest::qWaitForWindowActive(&window, 1000))
        ADD_FAILURE() << "the window did not become active";
    QTest::keyClick(window.windowHandle(), key, modifiers);
}
