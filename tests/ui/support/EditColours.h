// The background colours that tell a marked edit box from a normal one.
#pragma once

#include <QApplication>
#include <QColor>
#include <QLineEdit>
#include <QPalette>

inline QColor EditBackground(const QLineEdit& edit) {
    return edit.palette().color(QPalette::Base);
}

inline QColor NormalBackground(const QLineEdit& edit) {
    return QApplication::palette(&edit).color(QPalette::Base);
}
