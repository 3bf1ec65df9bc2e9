// Tool windows open beside the main window and wholly on its screen.
#include "ui/WindowPlacement.h"

#include <QScreen>
#include <QWidget>
#include <gtest/gtest.h>

namespace {

struct Case {
    // Ends up in the test's name, so it must be unique and hold only letters, digits and
    // underscores.
    const char* Name;
    bool MainAtTheRightEdge;
    bool MainAtTheBottom;
    QSize Window;
    bool OnTheRight;
};

class PlaceBesideTest : public ::testing::TestWithParam<Case> {};

TEST_P(PlaceBesideTest, OpensBesideTheMainWindowAndInsideTheScreen) {
    const Case& c = GetParam();
    QWidget main;
    const QRect screen = main.screen()->availableGeometry();
    const QSize mainSize(300, 200);
    // QRect::right() is the last column inside: with screen columns 0 to 799 the main window
    // covers 499 to 798, which leaves one free column on its right.
    main.setGeometry(
        QRect(QPoint(c.MainAtTheRightEdge ? screen.right() - mainSize.width() : screen.left() + 10,
                     c.MainAtTheBottom ? screen.bottom() - mainSize.height() : screen.top() + 10),
              mainSize));
    QWidget window;
    window.resize(c.Window);
    PlaceBeside(window, main);
    // The size is read back too, since a window 5000 high can pass on a lower screen only if the
    // call shortened it.
    const QRect placed(window.pos(), window.size());
    EXPECT_TRUE(screen.contains(placed))
        << placed.x() << "," << placed.y() << " " << placed.width() << "x" << placed.height();
    // Strict comparisons, because right() still belongs to the rectangle: equal columns would
    // overlap by one pixel.
    if (c.OnTheRight)
        EXPECT_GT(placed.left(), main.frameGeometry().right());
    else
        EXPECT_LT(placed.right(), main.frameGeometry().left());
}

INSTANTIATE_TEST_SUITE_P(
    Windows, PlaceBesideTest,
    ::testing::Values(Case{"RoomOnTheRight", false, false, {200, 150}, true},
                      Case{"MainAtTheRightEdge", true, false, {200, 150}, false},
                      Case{"LowMainWindowAndAWindowTallerThanTheScreen", false, true, {200, 5000}, true}),
    [](const ::testing::TestParamInfo<Case>& param) { return std::string(param.param.Name); });

} // namespace
