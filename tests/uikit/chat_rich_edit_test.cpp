/*
 * Tests picture hit testing and the chat view CChatRichEdit: coloured runs, links, pictures with
 * values, the line cap and batched appends. The fixture writes small picture files to the program
 * folder, and the tests insert them by path. Mouse events go straight to the viewport and the
 * results are read from signal spies. A picture takes one character in the document, so signals
 * and spots name pictures and links by character position.
 */
#include "support/skin_fixture.h"

#include "uikit/chat_rich_edit.h"

#include <QApplication>
#include <QMenu>
#include <QMouseEvent>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QUrl>

#include <optional>
#include <set>

namespace {

using namespace uikit;

// A click uses a smaller box than a mere hover: with the corner at x 10, x 26 misses as a click
// but hits otherwise, and 39 is the last hover hit. At (12, 12) two pictures overlap and the one
// with value 0 is passed over, giving position 4. The point at x 500 is only 10 pixels from its
// picture's corner, yet the x limit rules it out.
TEST(HitPicture, BoxesValuesAndTheXLimit) {
    const std::vector<PictureSpot> spots = {
        {3, QPoint(10, 10), 0}, // value 0: never hit
        {4, QPoint(10, 10), 42},
        {9, QPoint(490, 40), 7},
    };
    struct Case {
        QPoint point;
        bool click;
        std::optional<int> position;
    } cases[] = {
        {{12, 12}, true, 4},
        {{26, 12}, true, std::nullopt},
        {{26, 12}, false, 4},
        {{39, 12}, false, 4},
        {{40, 12}, false, std::nullopt},
        {{495, 45}, true, 9},
        {{500, 45}, true, std::nullopt},
        {{12, 26}, true, std::nullopt},
    };
    for (const Case& c : cases) {
        auto hit = HitPicture(spots, c.point, c.click);
        EXPECT_EQ(hit ? std::optional<int>(hit->position) : std::nullopt, c.position)
            << c.point.x() << "," << c.point.y();
    }
}

class ChatRichEditTest : public SkinFixture {
  protected:
    // A 16 x 16 picture file in the program folder.
    QString PutFace() {
        QImage face(16, 16, QImage::Format_RGB32);
        face.fill(Qt::yellow);
        return Put(QStringLiteral("face/1.bmp"), face);
    }
    // Picture spots and cursor rectangles are in viewport coordinates, so the view gets a fixed
    // size and is shown before a test aims at them.
    static void Show(CChatRichEdit& edit) {
        edit.resize(400, 200);
        edit.show();
    }
};

TEST_F(ChatRichEditTest, RunsAreColouredPlainText) {
    CChatRichEdit edit;
    // The tags must survive as typed text, not be read as markup.
    edit.AppendText(QStringLiteral("<b>hi</b>"), QColor(255, 0, 0));
    edit.AppendText(QStringLiteral(" there"), QColor(0, 0, 255));
    EXPECT_EQ(edit.toPlainText(), QStringLiteral("<b>hi</b> there"));
    // A cursor reports the format of the character before it. The first run is 9 characters long,
    // so position 2 lies in the red run and 12 in the blue one.
    QTextCursor c(edit.document());
    c.setPosition(2);
    EXPECT_EQ(c.charFormat().foreground().color(), QColor(255, 0, 0));
    c.setPosition(12);
    EXPECT_EQ(c.charFormat().foreground().color(), QColor(0, 0, 255));
    EXPECT_EQ(c.charFormat().fontPointSize(), 10);
    // The last argument is the insert position; 0 puts the text in front of everything already
    // there.
    edit.AppendText(QStringLiteral("X"), QColor(0, 0, 0), 0);
    EXPECT_TRUE(edit.toPlainText().startsWith(QStringLiteral("X<b>")));
}

TEST_F(ChatRichEditTest, TheLineCapRemovesWholeFirstLines) {
    CChatRichEdit edit;
    // Each line ends in a newline, which leaves an empty block at the end: 501 lines would make
    // 502 blocks if nothing were removed. The cap counts that empty block too.
    for (int i = 0; i < 501; ++i)
        edit.AppendText(QStringLiteral("line %1\n").arg(i), Qt::black);
    EXPECT_LE(edit.document()->blockCount(), kChatLineCap);
    // One append can add several lines at once, and the cap must hold after it as well.
    edit.AppendText(QStringLiteral("one\ntwo\nthree\n"), Qt::black);
    EXPECT_LE(edit.document()->blockCount(), kChatLineCap);
    // The first line left is a whole line, not a cut one.
    EXPECT_TRUE(edit.document()->firstBlock().text().startsWith(QStringLiteral("line ")));
    EXPECT_TRUE(edit.toPlainText().endsWith(QStringLiteral("three\n")));
}

TEST_F(ChatRichEditTest, PicturesCarryTheirValueAndAreClicked) {
    const QString path = PutFace();
    CChatRichEdit edit;
    Show(edit);
    // An empty path and a file that doesn't exist both return false and leave nothing in the
    // document, which is why only three spots are counted further down.
    EXPECT_FALSE(edit.InsertImageFile(QString(), 5));
    EXPECT_FALSE(edit.InsertImageFile(ProgramPath(QStringLiteral("face/none.bmp")), 5));
    ASSERT_TRUE(edit.InsertImageFile(path, 0));
    ASSERT_TRUE(edit.InsertImageFile(path, 1234));
    // A value above the signed 32-bit range must come back unchanged.
    ASSERT_TRUE(edit.AppendImageFile(path, 0xFFFFFFF0u));
    const auto spots = edit.Pictures();
    ASSERT_EQ(spots.size(), 3u);
    EXPECT_EQ(spots[1].value, 1234u);
    EXPECT_EQ(spots[2].value, 0xFFFFFFF0u);
    QSignalSpy left(&edit, &CChatRichEdit::PictureLeftClicked);
    const QPoint at = spots[1].topLeft + QPoint(4, 4);
    // Only a press is sent, so the signal must come without waiting for the release. sendEvent
    // delivers at once, and the spy can be read on the next line.
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(at),
                      edit.viewport()->mapToGlobal(QPointF(at)), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(edit.viewport(), &press);
    ASSERT_EQ(left.count(), 1);
    // The signal carries the picture's position; its value is left in the member checked next.
    EXPECT_EQ(left.at(0).at(0).toInt(), spots[1].position);
    EXPECT_EQ(edit.m_leftClickedPicture, 1234u);
    // The picture with value 0 posts nothing.
    const QPoint zero = spots[0].topLeft + QPoint(2, 2);
    QMouseEvent press0(QEvent::MouseButtonPress, QPointF(zero),
                       edit.viewport()->mapToGlobal(QPointF(zero)), Qt::LeftButton, Qt::LeftButton,
                       Qt::NoModifier);
    QApplication::sendEvent(edit.viewport(), &press0);
    EXPECT_EQ(left.count(), 1);
}

TEST_F(ChatRichEditTest, LinkClickGivesItsRange) {
    CChatRichEdit edit;
    edit.resize(400, 200);
    edit.show();
    edit.AppendText(QStringLiteral("see "), Qt::black);
    edit.AppendLink(QStringLiteral("http://example.org/x"));
    edit.AppendText(QStringLiteral(" ok"), Qt::black);
    QTextCursor c(edit.document());
    // The text before the link has 4 characters and the link 20, so the link covers 4 up to but
    // not including 24, and position 8 is well inside it.
    c.setPosition(8);
    const QPoint at = edit.cursorRect(c).center();
    QSignalSpy links(&edit, &CChatRichEdit::LinkClicked);
    // A link click needs both press and release. In the release the left button is already up, so
    // the set of held buttons is empty.
    for (QEvent::Type t : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
        QMouseEvent e(t, QPointF(at), edit.viewport()->mapToGlobal(QPointF(at)), Qt::LeftButton,
                      t == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton,
                      Qt::NoModifier);
        QApplication::sendEvent(edit.viewport(), &e);
    }
    ASSERT_EQ(links.count(), 1);
    EXPECT_EQ(links.at(0).at(0).toInt(), 4);
    EXPECT_EQ(links.at(0).at(1).toInt(), 24);
}

// The picture is character 0 and the link characters 1 and 2, hence the range 1 to 3. The click
// lands in the middle of the link; a click box reaching well past the picture's 16 pixels could
// take it by mistake.
TEST_F(ChatRichEditTest, ALinkRightAfterAPictureIsALinkAndNotThePicture) {
    const QString path = PutFace();
    CChatRichEdit edit;
    Show(edit);
    ASSERT_TRUE(edit.InsertImageFile(path, 7));
    edit.AppendLink(QStringLiteral("接收"));
    edit.AppendText(QStringLiteral("文件"), Qt::black);
    ASSERT_EQ(edit.Pictures().size(), 1u);
    QTextCursor first(edit.document());
    first.setPosition(1);
    QTextCursor last(edit.document());
    last.setPosition(3);
    const QPoint middle((edit.cursorRect(first).left() + edit.cursorRect(last).left()) / 2,
                        edit.cursorRect(first).center().y());
    QSignalSpy pictures(&edit, &CChatRichEdit::PictureLeftClicked);
    QSignalSpy links(&edit, &CChatRichEdit::LinkClicked);
    QTest::mouseClick(edit.viewport(), Qt::LeftButton, {}, middle);
    EXPECT_EQ(pictures.count(), 0);
    ASSERT_EQ(links.count(), 1);
    EXPECT_EQ(links.at(0).at(0).toInt(), 1);
    EXPECT_EQ(links.at(0).at(1).toInt(), 3);
}

TEST_F(ChatRichEditTest, MenuOffersCopyOnlyWithASelection) {
    CChatRichEdit edit;
    edit.AppendText(QStringLiteral("hello"), Qt::black);
    // The caller owns the menu. Whether copy is enabled is settled while the menu is built, so a
    // new one is built after the selection changes.
    std::unique_ptr<QMenu> menu(edit.BuildContextMenu());
    ASSERT_EQ(menu->actions().size(), 2);
    EXPECT_EQ(menu->actions()[0]->text(), QStringLiteral("复制"));
    EXPECT_FALSE(menu->actions()[0]->isEnabled());
    edit.OnCommand(CChatRichEdit::kSelectAll);
    menu.reset(edit.BuildContextMenu());
    EXPECT_TRUE(menu->actions()[0]->isEnabled());
    edit.OnCommand(CChatRichEdit::kClear);
    EXPECT_TRUE(edit.toPlainText().isEmpty());
}

TEST_F(ChatRichEditTest, PicturesAreSharedByFileAndGoWithTheLinesThatHoldThem) {
    // Every line holds one picture shared by all lines and one of its own
    // file, as received pictures are.
    const QString shared = Put(QStringLiteral("face/shared.bmp"), Solid(16, 16, Qt::yellow));
    CChatRichEdit edit;
    QSignalSpy dropped(&edit, &CChatRichEdit::PicturesDropped);
    // Valid only right after a picture was inserted: the format at the end is then that picture's,
    // and its name is the key of its image in the document.
    auto lastName = [&edit] {
        QTextCursor c(edit.document());
        c.movePosition(QTextCursor::End);
        return c.charFormat().toImageFormat().name();
    };
    // An invalid result means the document no longer holds an image under that name.
    auto held = [&edit](const QString& name) {
        return edit.document()->resource(QTextDocument::ImageResource, QUrl(name)).isValid();
    };
    // More lines than the cap allows, so the first ones have to go.
    const int lines = kChatLineCap + 100;
    QString sharedName;
    std::vector<QString> own;
    for (int i = 0; i < lines; ++i) {
        // Widths repeat every 5 lines and colours every 256, so two files have the same picture
        // only 1280 lines apart.
        const QString file =
            Put(QStringLiteral("thumbs/%1.bmp").arg(i), Solid(8 + i % 5, 8, QColor(i % 256, 9, 9)));
        edit.AppendText(QStringLiteral("line "), Qt::black);
        ASSERT_TRUE(edit.InsertImageFile(shared, 0));
        if (i == 0) sharedName = lastName();
        EXPECT_EQ(lastName(), sharedName);
        // Values start at 1, because 0 marks the shared picture and is left out of the sets below.
        ASSERT_TRUE(edit.InsertImageFile(file, quint32(i + 1)));
        own.push_back(lastName());
        edit.AppendText(QStringLiteral("\n"), Qt::black);
    }
    ASSERT_EQ(std::set<QString>(own.begin(), own.end()).size(), own.size());
    // The lines still shown, by the values of their own pictures.
    std::set<quint32> shownValues;
    for (const PictureSpot& spot : edit.Pictures())
        if (spot.value) shownValues.insert(spot.value);
    // Lines may be removed in several steps, each with its own signal, so the values of every call
    // are gathered.
    std::set<quint32> droppedValues;
    for (const QList<QVariant>& call : dropped)
        for (const quint32 v : call.at(0).value<QList<quint32>>())
            droppedValues.insert(v);
    ASSERT_FALSE(droppedValues.empty());
    for (int i = 0; i < lines; ++i) {
        const quint32 value = quint32(i + 1);
        const bool shown = shownValues.count(value) > 0;
        // Exactly one of the two must be true: a value is still shown or was reported as dropped,
        // never both or neither. The image itself must stay just as long as its line.
        EXPECT_NE(shown, droppedValues.count(value) > 0) << i;
        EXPECT_EQ(held(own[size_t(i)]), shown) << i;
    }
    // Lines that use the shared picture remain, so removing others must not release it; clearing
    // the view does.
    EXPECT_TRUE(held(sharedName));
    edit.ClearAll();
    EXPECT_FALSE(held(sharedName));
    EXPECT_FALSE(held(own.back()));
}

// The same lines are appended one by one and in batches, and the end state is compared. The number
// of lines left may differ, since a batch can trim at other moments, but the text that both keep
// must be equal.
TEST_F(ChatRichEditTest, ABatchEndsAsSingleAppendsDoCappedAndScrolled) {
    const QString face = Put(QStringLiteral("face/b.bmp"), Solid(16, 16, Qt::green));
    struct Shown {
        QString text;
        int blocks = 0;
        bool atEnd = false;
        int dropped = 0;
    };
    constexpr int kLines = kChatLineCap + 500;
    // perBatch 0: every append on its own.
    auto show = [&face](int perBatch) {
        CChatRichEdit edit;
        edit.resize(300, 200);
        edit.show();
        QSignalSpy dropped(&edit, &CChatRichEdit::PicturesDropped);
        std::optional<CAppendBatch> batch;
        for (int i = 0; i < kLines; ++i) {
            if (perBatch && i % perBatch == 0) batch.emplace();
            edit.AppendText(QStringLiteral("line %1 ").arg(i), Qt::black);
            // Values are never 0 here, so each dropped picture can be counted.
            EXPECT_TRUE(edit.AppendImageFile(face, quint32(i + 1)));
            edit.AppendText(QStringLiteral("\n"), Qt::blue);
            edit.ScrollToEnd();
            if (perBatch && i % perBatch == perBatch - 1) batch.reset();
        }
        // Closes a last batch that the loop left unfinished, so the view is measured in its final
        // state. Without an open batch it does nothing.
        batch.reset();
        QScrollBar* bar = edit.verticalScrollBar();
        int values = 0;
        for (const QList<QVariant>& call : dropped)
            values += int(call.at(0).value<QList<quint32>>().size());
        // A bar with nothing to scroll also has its value at the maximum, so atEnd asks for a
        // maximum above 0 as well.
        return Shown{edit.toPlainText(), edit.document()->blockCount(),
                     bar->maximum() > 0 && bar->value() == bar->maximum(), values};
    };
    const Shown single = show(0);
    // Batches that keep some old lines, and batches that replace them all.
    for (int perBatch : {0, 300, 700}) {
        const Shown shown = perBatch ? show(perBatch) : single;
        EXPECT_LE(shown.blocks, kChatLineCap) << perBatch;
        EXPECT_GE(shown.blocks, kChatLinesKept) << perBatch;
        EXPECT_TRUE(shown.atEnd) << perBatch;
        // Every line appended is either shown or its picture was dropped.
        EXPECT_EQ(shown.dropped, kLines - (shown.blocks - 1)) << perBatch;
        // The same last lines as single appends, whole.
        const bool singleShorter = single.text.size() <= shown.text.size();
        const QString& shorter = singleShorter ? single.text : shown.text;
        const QString& longer = singleShorter ? shown.text : single.text;
        EXPECT_TRUE(longer.endsWith(shorter)) << perBatch;
        EXPECT_TRUE(shorter.startsWith(QStringLiteral("line "))) << perBatch;
    }
}
} // namespace
