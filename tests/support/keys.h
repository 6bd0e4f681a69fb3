#pragma once

// Keyboard helpers for tests that send keys to real windows.

#include <QKeySequence>
#include <QString>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

namespace tillwise::testing {

// A shortcut as the platform writes it in menus and tool tips.
inline QString native(const QKeySequence& sequence)
{
    return sequence.toString(QKeySequence::NativeText);
}

// Shows the window and waits until it takes the keyboard.
inline void activate(QWidget* window)
{
    window->show();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
}

} // namespace tillwise::testing
