/*
 * Tests the placement, mnemonic and popup behaviour of CBmpMenu. The placement and mnemonic tests
 * call pure functions with fixed numbers, while the popup tests drive a real menu. TrackPopupMenu
 * blocks until the menu closes, so their input is queued with timers before the call and arrives
 * while it runs. Chosen commands are posted to the owner, so they are checked only after Settle
 * has run the event loop.
 */
#include "uikit/bmp_menu.h"

#include <QApplication>
#include <QKeyEvent>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

using namespace uikit;

// Passed in explicitly, so the expected positions don't depend on the real display.
const QRect kScreen(0, 0, 1280, 1024);

// Each axis is decided on its own. At x 1200 a menu 150 wide would end at 1350, past 1280, so it
// starts at 1200 - 150 = 1050; at y 900 it would end at 1100, past 1024, so it starts at 700.
TEST(PlaceTopLevelMenu, PrefersRightAndBelow) {
    const QSize size(150, 200);
    struct Case {
        QPoint point, expected;
    } cases[] = {
        {{100, 100}, {100, 100}},
        {{1200, 100}, {1050, 100}}, // near the right edge: left of the cursor
        {{100, 900}, {100, 700}},   // near the bottom: above it
        {{1200, 900}, {1050, 700}}, // both
        {{0, 0}, {0, 0}},           // on the edge nothing fits strictly: at the point
    };
    for (const Case& c : cases)
        EXPECT_EQ(PlaceTopLevelMenu(c.point, size, kScreen), c.expected) << c.point.x();
}

// To the right the submenu starts at the item's right edge, 200 + 120 = 320; to the left it ends
// at the item's left edge, 1150 - 100 = 1050. Going up, its bottom meets the item's bottom, 900 +
// 20 - 300 = 620. When no candidate fits, as with a width of 2000, there is no position.
TEST(PlaceSubmenu, FourCandidatesInOrder) {
    const QSize size(100, 300);
    const QRect item(200, 100, 120, 20);
    EXPECT_EQ(PlaceSubmenu(item, size, kScreen), QPoint(320, 100));
    EXPECT_EQ(PlaceSubmenu(QRect(200, 900, 120, 20), size, kScreen), QPoint(320, 620));
    EXPECT_EQ(PlaceSubmenu(QRect(1150, 100, 120, 20), size, kScreen), QPoint(1050, 100));
    EXPECT_EQ(PlaceSubmenu(QRect(1150, 900, 120, 20), size, kScreen), QPoint(1050, 620));
    EXPECT_EQ(PlaceSubmenu(item, QSize(2000, 300), kScreen), std::nullopt);
}

TEST(Mnemonics, MatchAndCycle) {
    EXPECT_EQ(MnemonicOf(QStringLiteral("&Add")), QChar('a'));
    // A doubled ampersand is a literal one, so D is no mnemonic and the search goes on to Base.
    EXPECT_EQ(MnemonicOf(QStringLiteral("R&&D &Base")), QChar('b'));
    EXPECT_TRUE(MnemonicOf(QStringLiteral("plain")).isNull());
    const QStringList items = {QStringLiteral("&Add"), QStringLiteral("&Block"),
                               QStringLiteral("&All"), QStringLiteral("Close")};
    // The search starts after the hot item and wraps: from 0 the next A item is 2, from 2 it is 0
    // again. The count covers all matches wherever the search starts, and no match gives index -1.
    // Close has no ampersand, so it never matches.
    struct Case {
        QChar key;
        int hot;
        int count;
        int index;
    } cases[] = {
        {'a', -1, 2, 0}, {'A', 0, 2, 2}, {'a', 2, 2, 0},  {'a', 1, 2, 2},
        {'b', -1, 1, 1}, {'b', 3, 1, 1}, {'z', 0, 0, -1},
    };
    for (const Case& c : cases) {
        MnemonicMatch m = MatchMnemonic(items, c.key, c.hot);
        EXPECT_EQ(m.count, c.count) << c.key.toLatin1() << c.hot;
        EXPECT_EQ(m.index, c.index) << c.key.toLatin1() << c.hot;
    }
}

TEST(CBmpMenu, NoOwnerShowsNothing) {
    CBmpMenu menu;
    menu.AddItem(1, QStringLiteral("x"));
    EXPECT_FALSE(menu.TrackPopupMenu(0, 10, 10, nullptr));
}

// Records the commands a menu hands its owner.
struct Commands {
    std::vector<int> ids;
    CBmpMenu::CommandHandler Handler() {
        return [this](int id) { ids.push_back(id); };
    }
};

// Several passes, because handling one event may post another.
void Settle() {
    for (int i = 0; i < 5; ++i)
        QApplication::processEvents();
}

TEST(CBmpMenu, TheChosenCommandReachesTheOwnerOnceAfterTheMenuCloses) {
    QWidget owner;
    CBmpMenu menu;
    menu.AddItem(11, QStringLiteral("&Open"));
    CBmpMenu* sub = menu.AddSubmenu(QStringLiteral("&More"));
    sub->AddItem(21, QStringLiteral("&Deep"));
    Commands commands;
    menu.SetCommandHandler(commands.Handler());
    // Runs inside TrackPopupMenu. The second timer starts only after Right was pressed, which
    // gives the submenu time to open before D chooses its item.
    QTimer::singleShot(50, &menu, [&] {
        menu.setActiveAction(menu.actions()[1]);
        QTest::keyClick(&menu, Qt::Key_Right);
        QTimer::singleShot(50, sub, [sub] { QTest::keyClick(sub, Qt::Key_D); });
    });
    EXPECT_TRUE(menu.TrackPopupMenu(0, 100, 100, &owner));
    EXPECT_TRUE(commands.ids.empty()); // posted, not yet delivered
    Settle();
    EXPECT_EQ(commands.ids, std::vector<int>{21});
}

// A window's handler makes its menu on the stack: the menu is gone before the
// command arrives, which must still reach the owner, and nobody once the owner
// is gone too.
TEST(CBmpMenu, TheCommandOutlivesAMenuOnTheStackButNotItsOwner) {
    Commands commands;
    // The menu dies when this returns, before Settle delivers anything. The handler points into
    // commands, which therefore has to outlive both calls.
    const auto chooseFirst = [&](QWidget* owner) {
        CBmpMenu menu(owner);
        menu.AddItem(32816, QStringLiteral("导出聊天记录"));
        menu.SetCommandHandler(commands.Handler());
        QTimer::singleShot(50, &menu, [&menu] {
            QTest::mouseClick(&menu, Qt::LeftButton, {},
                              menu.actionGeometry(menu.actions()[0]).center());
        });
        return menu.TrackPopupMenu(0, 100, 100, owner);
    };
    auto owner = std::make_unique<QWidget>();
    ASSERT_TRUE(chooseFirst(owner.get()));
    Settle();
    EXPECT_EQ(commands.ids, std::vector<int>{32816});

    ASSERT_TRUE(chooseFirst(owner.get()));
    // Destroyed while the second command is still pending; the list then keeps only the first
    // round's entry.
    owner.reset();
    Settle();
    EXPECT_EQ(commands.ids, std::vector<int>{32816});
}

TEST(CBmpMenu, EscapeInASubmenuClosesTheWholeChain) {
    QWidget owner;
    CBmpMenu menu;
    CBmpMenu* sub = menu.AddSubmenu(QStringLiteral("&More"));
    sub->AddItem(21, QStringLiteral("Deep"));
    Commands commands;
    menu.SetCommandHandler(commands.Handler());
    QTimer::singleShot(50, &menu, [&] {
        menu.setActiveAction(menu.actions()[0]);
        QTest::keyClick(&menu, Qt::Key_Right);
        QTimer::singleShot(50, sub, [sub] { QTest::keyClick(sub, Qt::Key_Escape); });
    });
    // Keeps a failure from hanging the test: if Escape left the chain open, this would close it
    // after 3 seconds. A single-shot timer that has fired is no longer active, so the check below
    // tells the two endings apart.
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, &menu, [&] { menu.CloseChain(); });
    guard.start(3000);
    // True means the menu was shown, not that a command was chosen.
    EXPECT_TRUE(menu.TrackPopupMenu(0, 100, 100, &owner));
    EXPECT_TRUE(guard.isActive()); // the chain closed by itself
    EXPECT_FALSE(sub->isVisible());
    Settle();
    EXPECT_TRUE(commands.ids.empty());
}

TEST(CBmpMenu, AnUnmatchedKeyAsksTheOwner) {
    QWidget owner;
    CBmpMenu menu;
    menu.AddItem(11, QStringLiteral("&Open"));
    QChar asked;
    // The answer carries 2 in the high word and the command in the low one. 77 belongs to no item,
    // so it can reach the owner only through this answer. The key arrives in lower case.
    menu.SetMenuCharHandler([&](QChar key) {
        asked = key;
        return (2u << 16) | 77u;
    });
    Commands commands;
    menu.SetCommandHandler(commands.Handler());
    QTimer::singleShot(50, &menu, [&] { QTest::keyClick(&menu, Qt::Key_Z); });
    EXPECT_TRUE(menu.TrackPopupMenu(0, 100, 100, &owner));
    Settle();
    EXPECT_EQ(asked, QChar('z'));
    EXPECT_EQ(commands.ids, std::vector<int>{77});
}

TEST(CBmpMenu, StripPaintedFromThePictureBottom) {
    // Red for the upper 300 rows, green for the last 100. A menu lower than 100 pixels that is
    // painted from the bottom of the strip shows only green, whereas painting from the top would
    // show red.
    QImage strip(20, 400, QImage::Format_RGB32);
    strip.fill(Qt::red);
    for (int y = 300; y < 400; ++y)
        for (int x = 0; x < 20; ++x)
            strip.setPixel(x, y, qRgb(0, 128, 0));
    CBmpMenu menu(nullptr, strip);
    menu.AddItem(1, QStringLiteral("One"));
    menu.AddItem(2, QStringLiteral("Two"));
    const QImage shot = menu.grab().toImage();
    ASSERT_LT(shot.height(), 100);
    EXPECT_EQ(shot.pixelColor(5, shot.height() / 2), QColor(0, 128, 0));
}

} // namespace
