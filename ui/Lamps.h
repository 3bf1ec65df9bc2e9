// The drawn lamps: an unlit dark grey lamp and a lit green lamp, as pictures and as tab images.
#pragma once

#include <QIcon>
#include <QPixmap>

enum class TLamp { Unlit, Lit };

// A round lamp on a transparent background, size x size pixels.
QPixmap DrawLamp(TLamp lamp, int size);

// The image list of the page control's tabs: index 0 the unlit lamp, 1 the lit lamp, 16 x 16 each.
QIcon LedImage(int index);
