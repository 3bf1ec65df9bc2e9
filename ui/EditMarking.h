// Marking an edit box as holding invalid or valid input: its background colour and its hint.
#pragma once

class QColor;
class QLineEdit;
class QString;

// Pure red background (255, 0, 0) with the text in whichever of black and white reads better on it
// (white);
// the hint becomes the tool tip. The text itself is left alone.
void MarkEditInvalid(QLineEdit& edit, const QString& hint);
// The normal edit background and text colour of the application's palette; the hint becomes the tool tip.
void MarkEditValid(QLineEdit& edit, const QString& hint);

// Black or white, whichever shows the greater perceived lightness contrast on background.
QColor ContrastingTextColour(const QColor& background);
