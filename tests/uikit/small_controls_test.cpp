#include "support/skin_fixture.h"

#include "uikit/skin_combo_box.h"
#include "uikit/small_controls.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QKeyEvent>
#include <QListWidget>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTest>

namespace {

using namespace uikit;

// Sends a single event, not a press and release pair, so the caller must pick the type the control
// acts on: release for the check box, press for the radio group. A release carries no held button,
// as in a real one.
void Click(QWidget* w, QPoint at, QEvent::Type type) {
    QMouseEvent e(type, QPointF(at), w->mapToGlobal(QPointF(at)), Qt::LeftButton,
                  type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton,
                  Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

void Key(QWidget* w, int key, const QString& text) {
    QKeyEvent e(QEvent::KeyPress, key, Qt::NoModifier, text);
    QApplication::sendEvent(w, &e);
}

TEST(CheckBoxColorsFor, BothSetsAndTheFallback) {
    EXPECT_EQ(CheckBoxColorsFor(1, true).fill, QColor(74, 128, 180));
    EXPECT_EQ(CheckBoxColorsFor(1, false).frame, QColor(4, 27, 115));
    EXPECT_EQ(CheckBoxColorsFor(2, true).frame, QColor(1, 16, 95));
    // An unknown set number such as 0 falls back to set 2.
    EXPECT_EQ(CheckBoxColorsFor(0, true).frame, CheckBoxColorsFor(2, true).frame);
}

TEST(CSkinCheckBox, ClickTogglesAndNotifiesWhenAsked) {
    CSkinCheckBox box;
    box.resize(100, 18);
    QSignalSpy toggled(&box, &CSkinCheckBox::Toggled);
    Click(&box, QPoint(5, 5), QEvent::MouseButtonRelease);
    EXPECT_TRUE(box.IsChecked());
    EXPECT_EQ(toggled.count(), 0); // notify is off: silent
    box.SetNotify(true);
    Click(&box, QPoint(5, 5), QEvent::MouseButtonRelease);
    EXPECT_FALSE(box.IsChecked());
    EXPECT_EQ(toggled.count(), 1);
}

TEST(CSkinCheckBox, SpaceTogglesOnlyWhenFocusedButAlwaysNotifies) {
    CSkinCheckBox box;
    box.SetNotify(true);
    QSignalSpy toggled(&box, &CSkinCheckBox::Toggled);
    Key(&box, Qt::Key_Space, QStringLiteral(" "));
    EXPECT_FALSE(box.IsChecked());
    // The signal is sent although the state did not change, so a receiver must read IsChecked and
    // not assume a toggle.
    EXPECT_EQ(toggled.count(), 1);
    box.SetFocused(true);
    Key(&box, Qt::Key_Space, QStringLiteral(" "));
    EXPECT_TRUE(box.IsChecked());
    EXPECT_EQ(toggled.count(), 2);
}

TEST(RadioRects, GridCellsAndTextWidthInBytes) {
    // Columns are 90 wide, so column 2 starts at 180. Row 1 starts at 19 while an item is 16 high,
    // which leaves a gap of 3 between rows.
    EXPECT_EQ(RadioItemRect(2, 1), QRect(180, 19, 90, 16));
    // QRect::right() is one less than left plus width, hence the + 1. One Chinese character is 2
    // bytes x 11 = 22, less than the cell, so the width stays 90.
    EXPECT_EQ(RadioTextRect(QPoint(0, 0), QStringLiteral("男")).right() + 1, 90);
    // Twelve Chinese characters: 24 bytes x 11 = 264 wider than 90.
    EXPECT_EQ(RadioTextRect(QPoint(10, 0), QString(12, QChar(0x4E2D))).right() + 1, 274);
}

TEST(CSkinRadioGroup, SelectionAndItsSignal) {
    CSkinRadioGroup group;
    group.resize(300, 60);
    // The value is set before the items exist: each item is compared with it as it is added, and a
    // match becomes selected.
    group.SetValue(QStringLiteral("女"));
    group.AddItem(QStringLiteral("男"), 0, 0);
    group.AddItem(QStringLiteral("女"), 1, 0);
    EXPECT_EQ(group.SelectedIndex(), 1);
    QSignalSpy changed(&group, &CSkinRadioGroup::Changed);
    // x 95 falls into column 1, which covers 90 to 179.
    Click(&group, QPoint(95, 5), QEvent::MouseButtonPress); // already selected
    EXPECT_EQ(changed.count(), 0);
    Click(&group, QPoint(5, 5), QEvent::MouseButtonPress);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(group.Value(), QStringLiteral("男"));
    EXPECT_TRUE(group.Items()[0].selected);
    EXPECT_FALSE(group.Items()[1].selected);
    Click(&group, QPoint(5, 40), QEvent::MouseButtonPress); // no item there
    EXPECT_EQ(changed.count(), 1);
}

TEST(CSkinRadioGroup, TwoItemsWithTheValueBothStartSelected) {
    CSkinRadioGroup group;
    group.SetValue(QStringLiteral("a"));
    group.AddItem(QStringLiteral("a"), 0, 0);
    group.AddItem(QStringLiteral("a"), 0, 1);
    EXPECT_TRUE(group.Items()[0].selected);
    EXPECT_TRUE(group.Items()[1].selected);
    // Each matching item moves the index as it is added, so the last one wins while the earlier
    // one keeps its mark.
    EXPECT_EQ(group.SelectedIndex(), 1);
}

TEST(CSkinRadioGroup, SelectItemAfterTheItemsExist) {
    CSkinRadioGroup group;
    group.resize(300, 60);
    group.SetValue(QStringLiteral("a"));
    group.AddItem(QStringLiteral("a"), 0, 0);
    group.AddItem(QStringLiteral("b"), 0, 1);
    group.AddItem(QStringLiteral("b"), 0, 2);
    QSignalSpy changed(&group, &CSkinRadioGroup::Changed);

    // Unlike adding items, SelectItem leaves exactly one item marked, even when the text occurs
    // twice.
    EXPECT_TRUE(group.SelectItem(QStringLiteral("b")));
    EXPECT_EQ(group.SelectedIndex(), 1); // the first of that text
    EXPECT_EQ(group.Value(), QStringLiteral("b"));
    EXPECT_FALSE(group.Items()[0].selected);
    EXPECT_TRUE(group.Items()[1].selected);
    EXPECT_FALSE(group.Items()[2].selected);

    // An unknown text returns false and must leave the index, the value and the marks as they
    // were.
    EXPECT_FALSE(group.SelectItem(QStringLiteral("c")));
    EXPECT_EQ(group.SelectedIndex(), 1);
    EXPECT_EQ(group.Value(), QStringLiteral("b"));
    EXPECT_EQ(changed.count(), 0); // only a click is signalled

    // A click afterwards moves the selection from where SelectItem put it.
    Click(&group, QPoint(5, 5), QEvent::MouseButtonPress);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_FALSE(group.Items()[1].selected);
    EXPECT_TRUE(group.Items()[0].selected);
}

// Without the lock, digits and keys that carry no text pass, while letters are refused. With the
// lock on, Tab still passes so that the focus can leave the control, but the digit and the arrow
// do not.
TEST(ComboAcceptsKey, DigitsTabAndTheKeyLock) {
    struct Case {
        int key;
        const char* text;
        bool lock;
        bool accepted;
    } cases[] = {
        {Qt::Key_5, "5", false, true},   {Qt::Key_A, "a", false, false},
        {Qt::Key_Down, "", false, true}, {Qt::Key_Tab, "\t", true, true},
        {Qt::Key_5, "5", true, false},   {Qt::Key_Down, "", true, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ComboAcceptsKey(c.key, QString::fromLatin1(c.text), c.lock), c.accepted) << c.key;
}

TEST(CSkinComboBox, TypingALetterChangesNothing) {
    CSkinComboBox combo;
    // The third entry is there so that a letter let through would show: Qt's keyboard search would
    // jump to "a" at index 2. The digit 1 does reach that search and finds "13800".
    combo.addItems({QStringLiteral("0"), QStringLiteral("13800"), QStringLiteral("a")});
    combo.setCurrentIndex(0);
    Key(&combo, Qt::Key_A, QStringLiteral("a"));
    EXPECT_EQ(combo.currentIndex(), 0);
    Key(&combo, Qt::Key_1, QStringLiteral("1"));
    EXPECT_EQ(combo.currentIndex(), 1);
    combo.SetEditReadOnly(true);
    ASSERT_NE(combo.EditPart(), nullptr);
    EXPECT_TRUE(combo.EditPart()->isReadOnly());
    // Read-only must not mean disabled, since a disabled edit would not allow its text to be
    // selected.
    EXPECT_TRUE(combo.EditPart()->isEnabled());

    // Made uneditable, the combo deletes its edit; asking again makes a new one.
    combo.setEditable(false);
    // Qt removes the old edit with deleteLater, so the deletion is only pending here. Flushing
    // these events by hand stands in for the event loop; before that, EditPart could still be set.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(combo.EditPart(), nullptr);
    combo.SetEditReadOnly(false);
    ASSERT_NE(combo.EditPart(), nullptr);
    EXPECT_EQ(combo.lineEdit(), combo.EditPart());
    EXPECT_FALSE(combo.EditPart()->isReadOnly());
}

TEST(SkinCombos, TheListOpensUnderTheComboTheFirstTimeToo) {
    CSkinComboBox skinned;
    skinned.addItems({QStringLiteral("我的好友"), QStringLiteral("同事"), QStringLiteral("家人")});
    CPortraitComboBox portraits;
    for (QComboBox* combo : std::initializer_list<QComboBox*>{&skinned, &portraits}) {
        QWidget window;
        window.setGeometry(300, 200, 240, 160);
        combo->setParent(&window);
        combo->setGeometry(81, 107, 100, 18);
        combo->setCurrentIndex(1);
        window.show();
        for (int time = 0; time < 2; ++time) {
            QTest::mouseClick(combo, Qt::LeftButton, {}, combo->rect().center());
            QWidget* list = combo->view()->window();
            ASSERT_TRUE(list->isVisible()) << combo->metaObject()->className();
            EXPECT_EQ(list->geometry().topLeft(), combo->mapToGlobal(QPoint(0, combo->height())))
                << combo->metaObject()->className() << " time " << time;
            combo->hidePopup();
        }
        combo->setParent(nullptr);
    }
}

using PortraitComboTest = SkinFixture;

TEST_F(PortraitComboTest, NineEntriesAndThreePictures) {
    QImage face(32, 32, QImage::Format_RGB32);
    // Magenta is the transparent color, so all of the face but the one marked pixel should become
    // see-through.
    face.fill(qRgb(255, 0, 255));
    face.setPixel(5, 5, qRgb(1, 2, 3));
    Put(QStringLiteral("SkinBmp/vesk-online_big.bmp"), face);
    Put(QStringLiteral("SkinBmp/male_big.bmp"), face);
    CPortraitComboBox combo;
    combo.Init();
    ASSERT_EQ(combo.count(), 9);
    EXPECT_EQ(combo.itemText(8), QStringLiteral("头像9"));
    EXPECT_EQ(combo.GetSelectedData(), 0);
    combo.setCurrentIndex(3);
    EXPECT_EQ(combo.GetSelectedData(), 3);
    combo.setCurrentIndex(-1);
    // With no current entry the result is -1, which callers must not use as a portrait number.
    EXPECT_EQ(combo.GetSelectedData(), -1);
    ASSERT_NE(combo.ImageFor(0), nullptr);
    EXPECT_EQ(qAlpha(combo.ImageFor(0)->pixel(0, 0)), 0); // magenta masked
    EXPECT_EQ(qAlpha(combo.ImageFor(0)->pixel(5, 5)), 255);
    EXPECT_NE(combo.ImageFor(1), nullptr);
    EXPECT_EQ(combo.ImageFor(2), nullptr); // female picture missing
    EXPECT_EQ(combo.ImageFor(3), nullptr); // 头像4 to 头像9 have none
}

TEST(SetListHorizontalExtent, LongestTextInBytesTimesAverageWidth) {
    QListWidget list;
    list.addItems({QStringLiteral("ab"), QStringLiteral("中文字"), QStringLiteral("x")});
    const int avg = list.fontMetrics().averageCharWidth();
    // Chinese characters count as two bytes: 3 x 2 = 6 beats the 2 of "ab". The font's average
    // width is read from the list itself, so the test does not depend on the font installed.
    EXPECT_EQ(SetListHorizontalExtent(&list), 6 * avg);
    EXPECT_EQ(HorizontalExtent({}, 7), 0);
    EXPECT_EQ(SetListHorizontalExtent(nullptr), 0);
}

} // namespace
