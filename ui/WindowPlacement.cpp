// Tool windows beside the main window, never hanging over a screen's edge.
#include "ui/WindowPlacement.h"

#include <QScreen>
#include <QWidget>
#include <algorithm>

namespace {

constexpr int Gap = 8;
// A frame the window manager has not drawn yet is guessed at: a title bar and thin borders.
constexpr int GuessedTitle = 24;
constexpr int GuessedBorder = 2;

} // namespace

void PlaceBeside(QWidget& window, const QWidget& main) {
    const QRect screen = main.screen()->availableGeometry();
    const QRect mainFrame = main.frameGeometry();
    const bool framed = window.frameGeometry().size() != window.size();
    const int extraWidth = framed ? window.frameGeometry().width() - window.width() : 2 * GuessedBorder;
    const int extraHeight =
        framed ? window.frameGeometry().height() - window.height() : GuessedTitle + GuessedBorder;
    window.resize(std::min(window.width(), screen.width() - extraWidth),
                  std::min(window.height(), screen.height() - extraHeight));
    const int width = window.width() + extraWidth;
    const int height = window.height() + extraHeight;
    QPoint place(mainFrame.right() + Gap, mainFrame.top());
    if (place.x() + width > screen.right())
        place.setX(std::max(screen.left(), mainFrame.left() - width - Gap));
    place.setY(std::clamp(place.y(), screen.top(), std::max(screen.top(), screen.bottom() - height)));
    window.move(place);
}
