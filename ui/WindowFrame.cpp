// Motif window manager hints for a frame with a title and no buttons.
#include "ui/WindowFrame.h"

#include <QByteArray>
#include <QGuiApplication>
#include <QWidget>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <xcb/xcb.h>

namespace {

// The fields of the _MOTIF_WM_HINTS property and the bits used here.
constexpr std::uint32_t HintsFunctions = 1u << 0;
constexpr std::uint32_t HintsDecorations = 1u << 1;
constexpr std::uint32_t FunctionMove = 1u << 2;
constexpr std::uint32_t DecorationBorder = 1u << 1;
constexpr std::uint32_t DecorationTitle = 1u << 3;

} // namespace

void AskForTitleOnlyFrame(QWidget& window) {
    // Null when Qt runs on another platform than X11; the window is then left untouched.
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (x11 == nullptr || x11->connection() == nullptr)
        return;
    xcb_connection_t* connection = x11->connection();
    const QByteArray name("_MOTIF_WM_HINTS");
    // The caller owns an xcb reply and must release it with free, hence the deleter. Waiting for
    // the reply costs one round trip to the server.
    const std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> atom(
        xcb_intern_atom_reply(
            connection,
            xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(name.size()), name.constData()),
            nullptr),
        &std::free);
    if (!atom)
        return;
    // The first word flags which of the next fields count: 1 | 2 = 3 for functions and
    // decorations. Those are 4 (move) and 2 | 8 = 10 (border and title); the last two stay zero
    // and unflagged.
    const std::array<std::uint32_t, 5> hints{HintsFunctions | HintsDecorations, FunctionMove,
                                             DecorationBorder | DecorationTitle, 0, 0};
    // winId() creates the native window if there is none yet, so this works before the first show.
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, static_cast<xcb_window_t>(window.winId()),
                        atom->atom, atom->atom, 32, static_cast<std::uint32_t>(hints.size()), hints.data());
    xcb_flush(connection);
}
