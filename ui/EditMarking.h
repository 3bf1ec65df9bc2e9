// Marking an edit box as holding invalid or valid input: its background colour and its hint.
#pragma once

class QLineEdit;
class QString;

// Pure red background (255, 0, 0); the hint becomes the tool tip. The text is left alone.
void MarkEditInvalid(QLineEdit& edit, const QString& hint);
// The normal edit background of the application's palette; the hint becomes the tool tip.
void MarkEditValid(QLineEdit& edit, const QString& hint);
