/*
 * Checks the balloon hint widgets in three parts. A table of placements shows where the balloon
 * window goes relative to a hint point inside a work area. One test covers the balloon's font,
 * wrapping and line breaks. The last shows that a live BalloonHints object turns widget tooltips
 * into balloons, and that the standard tooltip returns once the object is destroyed.
 */
#include "dbwidgets/BalloonHints.h"
#include "dbwidgets/BalloonPlacement.h"
#include "dbwidgets/BalloonTip.h"

#include <QHelpEvent>
#include <QTest>
#include <QToolTip>
#include <gtest/gtest.h>

namespace {

// One placement row: the hint point, the sides the balloon should open to (below, right) and the
// window's expected top-left.
struct PlacementCase {
    const char* name;
    QPoint point;
    bool below;
    bool right;
    QPoint topLeft;
};

class Placement : public ::testing::TestWithParam<PlacementCase> {};

const QRect workArea(0, 0, 1280, 994); // a task bar below
const QSize body(100, 40);             // window: 100 x 48 with the tail

} // namespace

TEST_P(Placement, OpensBelowRightAndTurnsAtTheWorkAreaEdges) {
    const auto& c = GetParam();
    const BalloonPlacement p = BalloonPlacement::place(c.point, body, workArea);
    EXPECT_EQ(p.below, c.below);
    EXPECT_EQ(p.right, c.right);
    EXPECT_EQ(p.window.topLeft(), c.topLeft);
    // p.tip is the tail's point relative to the window, so this holds in every row, clamped ones
    // too: in LeftEdgeClamped the window is pushed to x 0 and the tip becomes (3, 0).
    EXPECT_EQ(p.window.topLeft() + p.tip, c.point);
    EXPECT_TRUE(workArea.contains(p.window));
}

// Middle opens below and right, 10 px left of the point. RightEdge would end at 1340, past 1280,
// so it turns left to 1160 with the tip 90 px in. BottomEdge would end at 1028, past 994, so it
// opens above: 980 - 48 = 932. The corner row does both.
INSTANTIATE_TEST_SUITE_P(Table, Placement,
                         ::testing::Values(PlacementCase{"Middle", {500, 300}, true, true, {490, 300}},
                                           PlacementCase{"RightEdge", {1250, 300}, true, false, {1160, 300}},
                                           PlacementCase{"BottomEdge", {500, 980}, false, true, {490, 932}},
                                           PlacementCase{
                                               "BottomRightCorner", {1265, 990}, false, false, {1175, 942}},
                                           PlacementCase{"LeftEdgeClamped", {3, 300}, true, true, {0, 300}}),
                         [](const auto& row) { return std::string(row.param.name); });

TEST(BalloonTip, WrapsAt250PixelsKeepsAMinimumWidthAndBreaksAtCarriageReturns) {
    BalloonTip tip;
    EXPECT_EQ(tip.font().family(), QStringLiteral("Tahoma"));
    EXPECT_EQ(tip.font().pointSize(), 8);

    tip.setText(QStringLiteral("a"));
    // One character is narrower than the minimum, so the body takes the minimum width; its height,
    // one line plus both margins, is kept as the reference.
    EXPECT_EQ(tip.bodySize().width(), BalloonTip::minimumBodyWidth);
    const int oneLine = tip.bodySize().height();

    tip.setText(QStringLiteral("Введите номер\rквартиры"));
    // A carriage return is stored as a line break and adds a line.
    EXPECT_EQ(tip.text(), QStringLiteral("Введите номер\nквартиры"));
    EXPECT_GT(tip.bodySize().height(), oneLine);

    tip.setText(QStringLiteral("Пометки ").repeated(20));
    EXPECT_LE(tip.bodySize().width(), BalloonTip::wrapWidth + 2 * BalloonTip::margin);
    // Each text line takes oneLine minus both margins, so twenty repeated words wrapped at
    // wrapWidth must take more than three such lines.
    EXPECT_GT(tip.bodySize().height(), 3 * (oneLine - 2 * BalloonTip::margin));
}

TEST(BalloonHints, EveryWidgetHintShowsInABalloonWhileInstalled) {
    QWidget w;
    w.setToolTip(QStringLiteral("Введите номер телефона"));
    w.resize(100, 30);
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    const QPoint at = w.mapToGlobal(QPoint(20, 10));
    {
        // Tooltip events become balloons only while this object lives; the block ends it before
        // the last part.
        BalloonHints hints;
        QHelpEvent help(QEvent::ToolTip, QPoint(20, 10), at);
        QApplication::sendEvent(&w, &help);
        BalloonTip* tip = hints.visibleBalloon();
        ASSERT_TRUE(tip);
        EXPECT_EQ(tip->text(), QStringLiteral("Введите номер телефона"));
        // The balloon's tail lands on the global point of the help event, and the standard tooltip
        // stays hidden.
        EXPECT_EQ(tip->geometry().topLeft() + tip->placement().tip, at);
        EXPECT_FALSE(QToolTip::isVisible());

        // A mouse click in the widget closes the balloon.
        QTest::mouseClick(&w, Qt::LeftButton);
        EXPECT_FALSE(hints.visibleBalloon());
    }
    // Gone with the component: the standard tooltip again.
    QHelpEvent help(QEvent::ToolTip, QPoint(20, 10), at);
    QApplication::sendEvent(&w, &help);
    EXPECT_TRUE(QToolTip::isVisible());
    QToolTip::hideText();
}
