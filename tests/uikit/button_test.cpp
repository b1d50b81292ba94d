/*
 * Checks the sizing, face choice, hover colours and mouse signals of CSkinButton. The first tests
 * call the helpers for width, face and slices with plain values. The others run on SkinFixture,
 * where Put supplies the face bitmaps and m_reports collects messages about missing ones. A text
 * button gets its faces from BuildFaces, which also sets its width; an image button gets them from
 * SetButtonSkin, which takes its size from the normal face.
 */
#include "support/skin_fixture.h"

#include "uikit/skin_button.h"

#include <QApplication>
#include <QMouseEvent>
#include <QSignalSpy>

namespace {

using namespace uikit;

// The width is 30 plus 6 per GBK byte: "取消" has 4 bytes, so 30 + 24 = 54, and "OK" has 2, so 42.
TEST(TextButtonWidth, CountsGbkBytes) {
    EXPECT_EQ(TextButtonWidth(QStringLiteral("取消")), 54);
    EXPECT_EQ(TextButtonWidth(QStringLiteral("OK")), 42);
    EXPECT_EQ(TextButtonWidth(QString()), 30);
}

// Disabled wins over pressed, and pressed over hover. A state whose face is missing falls back to
// the normal one.
TEST(ChooseButtonFace, StateAndFallbacks) {
    const std::array<bool, 4> all{true, true, true, true};
    const std::array<bool, 4> normalOnly{true, false, false, false};
    struct Case {
        bool enabled, pressed, hover;
        std::array<bool, 4> has;
        int face;
    } cases[] = {
        {true, false, false, all, kFaceNormal},
        {true, true, false, all, kFacePressed},
        {true, true, true, all, kFacePressed},
        {true, false, true, all, kFaceHover},
        {false, true, true, all, kFaceDisabled},
        {false, false, false, normalOnly, kFaceNormal},
        {true, true, false, normalOnly, kFaceNormal},
        {true, false, true, normalOnly, kFaceNormal},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ChooseButtonFace(c.enabled, c.pressed, c.hover, c.has), c.face);
}

// The ends keep their size, 4 pixels on the left and 60 - 53 = 7 on the right. The middle takes
// the rest: 60 - 11 = 49 source pixels drawn across 100 - 11 = 89.
TEST(ButtonPieceSlices, KeepTheEndsAndStretchTheMiddle) {
    auto s = ButtonPieceSlices(60, 100);
    EXPECT_EQ(s[0].srcW, 4);
    EXPECT_EQ(s[1].srcX, 4);
    EXPECT_EQ(s[1].srcW, 49);
    EXPECT_EQ(s[1].dstW, 89);
    EXPECT_EQ(s[2].srcX, 53);
    EXPECT_EQ(s[2].dstX, 93);
}

// The object remembers that it has run, so both runs must use the same anim. Tick returns an empty
// value at the end of a run, and the next call starts a new one.
TEST(HoverAnimation, ThreeColoursFirstThenTheLastTwo) {
    HoverAnimation anim;
    std::vector<QString> seen;
    auto run = [&] {
        seen.clear();
        while (std::optional<QColor> c = anim.Tick())
            seen.push_back(c->name());
    };
    run();
    EXPECT_EQ(seen, (std::vector<QString>{"#003c78", "#005ab4", "#007aff"}));
    run();
    EXPECT_EQ(seen, (std::vector<QString>{"#005ab4", "#007aff"}));
}

using SkinButtonTest = SkinFixture;

// Delivers the event synchronously, so signals can be counted without running the event loop. On
// release no button is held any more, hence NoButton in the buttons state. The point (5,5) must
// lie inside the widget for a release to count as a click.
void Send(QWidget* w, QEvent::Type type) {
    const QPointF pos(5, 5);
    QMouseEvent e(type, pos, w->mapToGlobal(pos), Qt::LeftButton,
                  type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton,
                  Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

TEST_F(SkinButtonTest, DoubleClickGivesOneDownTwoUpsAndTwoClicks) {
    CSkinButton button(QStringLiteral("确定"));
    button.resize(60, 22);
    button.show();
    QSignalSpy downs(&button, &CSkinButton::SkinButtonDown);
    QSignalSpy ups(&button, &CSkinButton::SkinButtonUp);
    QSignalSpy clicks(&button, &QPushButton::clicked);
    Send(&button, QEvent::MouseButtonPress);
    Send(&button, QEvent::MouseButtonRelease);
    // The second press arrives as a double-click event, which emits no SkinButtonDown, yet its
    // release still gives an up and a click.
    Send(&button, QEvent::MouseButtonDblClick);
    Send(&button, QEvent::MouseButtonRelease);
    EXPECT_EQ(downs.count(), 1);
    EXPECT_EQ(ups.count(), 2);
    EXPECT_EQ(clicks.count(), 2);
    EXPECT_EQ(downs.at(0).at(0).toPoint(), QPoint(5, 5));
}

TEST_F(SkinButtonTest, TextButtonFacesFromTheDefaultPieces) {
    QImage piece(60, 22, QImage::Format_RGB32);
    piece.fill(qRgb(200, 210, 220));
    Put(QStringLiteral("SkinBmp/vesk_std_btn_normal.bmp"), piece);
    CSkinButton button(QStringLiteral("取消"));
    button.resize(10, 22);
    // Widens the button from 10 to the 54 its caption needs and keeps the height, so the face is
    // 54 x 22 although the piece is 60 wide.
    button.BuildFaces();
    EXPECT_EQ(button.width(), 54);
    ASSERT_FALSE(button.Face(kFaceNormal).isNull());
    EXPECT_EQ(button.Face(kFaceNormal).size(), QSize(54, 22));
    EXPECT_EQ(button.Face(kFaceNormal).pixel(1, 1), qRgb(200, 210, 220));
}

TEST_F(SkinButtonTest, WithoutPiecesTextFacesStillShowTheText) {
    CSkinButton button(QStringLiteral("OK"));
    button.resize(10, 20);
    button.BuildFaces();
    EXPECT_EQ(button.Face(kFaceNormal).size(), QSize(42, 20));
}

TEST_F(SkinButtonTest, ImageButtonKeepsItsCaptionAsTooltip) {
    QImage normal(16, 14, QImage::Format_RGB32);
    normal.fill(Qt::red);
    Put(QStringLiteral("SkinBmp/close_normal.bmp"), normal);
    Put(QStringLiteral("SkinBmp/close_on.bmp"), normal);
    CSkinButton button(QStringLiteral("关闭"));
    // close_down.bmp was not written, which accounts for the single report below. The caption
    // moves to the tooltip, because the image takes the place of the text.
    SetButtonSkin(&button, QStringLiteral("SkinBmp\\close_normal.bmp"),
                  QStringLiteral("SkinBmp\\close_on.bmp"),
                  QStringLiteral("SkinBmp\\close_down.bmp"),
                  QStringLiteral("SkinBmp\\close_normal.bmp"));
    EXPECT_TRUE(button.text().isEmpty());
    EXPECT_EQ(button.TooltipText(), QStringLiteral("关闭"));
    EXPECT_EQ(button.size(), QSize(16, 14));
    // The pressed face is missing: reported once, and the normal face is drawn instead.
    EXPECT_EQ(m_reports.size(), 1);
    EXPECT_TRUE(button.Face(kFacePressed).isNull());
    button.setEnabled(false);
    EXPECT_EQ(button.CurrentFace(), kFaceDisabled);
}

// With no normal face there is no bitmap to take a size from, so the earlier resize must stand.
TEST_F(SkinButtonTest, AMissingNormalFaceLeavesTheSize) {
    CSkinButton button;
    button.resize(33, 21);
    SetButtonSkin(&button, QStringLiteral("SkinBmp\\a.bmp"), QString(), QString(), QString());
    EXPECT_EQ(button.size(), QSize(33, 21));
}

} // namespace
