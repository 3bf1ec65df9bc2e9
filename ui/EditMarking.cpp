// Background colour and hint of edit boxes that report invalid input.
#include "ui/EditMarking.h"

#include <QApplication>
#include <QLineEdit>
#include <QPalette>
#include <QString>

void MarkEditInvalid(QLineEdit& edit, const QString& hint) {
    QPalette palette = edit.palette();
    palette.setColor(QPalette::Base, QColor(255, 0, 0));
    edit.setPalette(palette);
    edit.setToolTip(hint);
}

void MarkEditValid(QLineEdit& edit, const QString& hint) {
    // Taken from the application's palette for this kind of widget, so a style's own colours per
    // group (active, inactive, disabled) come back as they were.
    const QPalette normal = QApplication::palette(&edit);
    QPalette palette = edit.palette();
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        palette.setBrush(group, QPalette::Base, normal.brush(group, QPalette::Base));
    edit.setPalette(palette);
    edit.setToolTip(hint);
}
