// The frame that a window manager draws around a dialog that has a title bar and no buttons in it.
#pragma once

class QWidget;

// Asks the X11 window manager, before window is mapped, for a title bar and border only: no window
// menu, no minimise, maximise or close buttons, and no resizing. Qt's own Motif hints for such a
// window restrict only the functions; some window managers draw their buttons from the decorations
// hint, which this sets as well. Elsewhere than on X11 the window flags alone have to do.
void AskForTitleOnlyFrame(QWidget& window);
