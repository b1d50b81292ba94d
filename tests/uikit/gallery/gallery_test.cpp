#include "testsupport/screen_shot.h"
#include "uikit/bitmap_file.h"
#include "uikit/bitmap_painter.h"
#include "uikit/bmp_menu.h"
#include "uikit/chat_rich_edit.h"
#include "uikit/colorref.h"
#include "uikit/control_ids.h"
#include "uikit/skin_button.h"
#include "uikit/skin_combo_box.h"
#include "uikit/skin_dialog.h"
#include "uikit/skin_list_ctrl.h"
#include "uikit/skin_message_box.h"
#include "uikit/skin_progress_ctrl.h"
#include "uikit/skin_region.h"
#include "uikit/skin_scroll_bar.h"
#include "uikit/small_controls.h"
#include "uikit/tip_wnd.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QPainter>
#include <QScreen>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// One skinned dialog holding every control of the kit.
class GalleryDialog : public CSkinDialog {
  public:
    GalleryDialog() {
        SetPaintMode(kPaintBlit);
        // The size comes before the frame bitmaps and the region, and before the title buttons
        // below, which are placed from width().
        resize(560, 420);
        ResizeFrameBitmaps();
        ApplyFrameRegion();

        m_close = new CSkinButton(QStringLiteral("关闭"), this);
        m_close->setObjectName(ControlName(kIdCloseButton));
        SetButtonSkin(m_close, QStringLiteral("SkinBmp\\close_normal.bmp"),
                      QStringLiteral("SkinBmp\\close_on.bmp"),
                      QStringLiteral("SkinBmp\\close_down.bmp"),
                      QStringLiteral("SkinBmp\\close_normal.bmp"));
        // The title buttons are placed from the right edge: at width 560 this one starts at 524
        // and the minimize button at 496. With the skin the close button is 28 wide, so it ends at
        // 552, and the 28 pixels between the two starts match that width.
        m_close->move(width() - 36, 6);
        auto* minimize = new CSkinButton(QStringLiteral("最小化"), this);
        minimize->setObjectName(ControlName(kIdMinimizeButton));
        SetButtonSkin(minimize, QStringLiteral("SkinBmp\\titlemin_normal.bmp"),
                      QStringLiteral("SkinBmp\\titlemin_on.bmp"),
                      QStringLiteral("SkinBmp\\titlemin_down.bmp"),
                      QStringLiteral("SkinBmp\\titlemin_normal.bmp"));
        minimize->move(width() - 64, 6);

        auto* ok = new CSkinButton(QStringLiteral("确定"), this);
        // The faces are built after the geometry is set. The second button is disabled, so the
        // sheet shows both states.
        ok->setGeometry(20, 380, 60, 22);
        ok->BuildFaces();
        auto* cancel = new CSkinButton(QStringLiteral("取消"), this);
        cancel->setGeometry(90, 380, 60, 22);
        cancel->BuildFaces();
        cancel->setEnabled(false);

        auto* check = new CSkinCheckBox(this);
        // The two check boxes differ in style and in checked state, so one sheet covers both
        // drawings.
        check->SetStyle(2);
        check->SetText(QStringLiteral("自动登录"));
        check->SetChecked(true);
        check->setGeometry(20, 45, 120, 18);
        auto* check1 = new CSkinCheckBox(this);
        check1->SetStyle(1);
        check1->SetText(QStringLiteral("隐身"));
        check1->setGeometry(150, 45, 100, 18);

        auto* combo = new CSkinComboBox(this);
        combo->addItems({QStringLiteral("13800138000"), QStringLiteral("13900139000")});
        combo->setGeometry(20, 70, 160, 22);
        combo->SetEditReadOnly(true);

        auto* radios = new CSkinRadioGroup(this);
        // The value is set while the group is still empty; it equals the text of the first item
        // added below.
        radios->SetValue(QStringLiteral("男"));
        radios->AddItem(QStringLiteral("男"), 0, 0);
        radios->AddItem(QStringLiteral("女"), 1, 0);
        radios->AddItem(QStringLiteral("保密"), 2, 0);
        radios->setGeometry(20, 100, 280, 20);

        auto* link = new CLinkButton(QStringLiteral("注册新帐号"), this);
        link->setGeometry(200, 70, 90, 20);

        m_portrait = new CPortraitComboBox(this);
        m_portrait->Init();
        m_portrait->setGeometry(310, 45, 120, 36);

        m_scroll = new CSkinScrollBar(this);
        m_scroll->SetBitmaps(QStringLiteral("SkinBmp\\滚动条向上.bmp"),
                             QStringLiteral("SkinBmp\\滚动条向下.bmp"),
                             QStringLiteral("SkinBmp\\滚动条背景.bmp"),
                             QStringLiteral("SkinBmp\\滚动条拖动条-底.bmp"),
                             QStringLiteral("SkinBmp\\滚动条拖动条-顶端.bmp"),
                             QStringLiteral("SkinBmp\\滚动条拖动条-中.bmp"),
                             QStringLiteral("SkinBmp\\滚动条拖动条-突起.bmp"));
        m_scroll->setGeometry(530, 45, 14, 200);
        // The range goes before the position, because a range change rescales a position that is
        // already set: in ScrollModel, 50 in 0 to 100 becomes 100 in 0 to 200.
        m_scroll->SetRange(0, 1000);
        m_scroll->SetPos(300);

        auto* progress = new CSkinProgressCtrl(this);
        progress->setRange(0, 60);
        // 30 of 60 shows the bar half full.
        progress->setValue(30);
        progress->setGeometry(310, 90, 200, 12);

        auto* edit = new CChatRichEdit(this);
        edit->setGeometry(20, 130, 270, 110);
        edit->AppendText(QStringLiteral("小明 12:00:01\n"), ColorRef(0x008000));
        edit->AppendText(QStringLiteral("你好，"), ColorRef(0x000000));
        // The result is not used: if the picture cannot be loaded, the text runs simply follow
        // each other.
        edit->InsertImageFile(ProgramPath(QStringLiteral("SmileFace\\1.bmp")), 1);
        // The tags in this run must appear as typed, since AppendText takes plain text.
        edit->AppendText(QStringLiteral(" 这是一段<b>纯文本</b>。\n"), ColorRef(0xFF0000));
        edit->AppendLink(QStringLiteral("http://example.org/voice.amr"));

        m_list = new CSkinListCtrl(this);
        m_list->setColumnCount(3);
        m_list->setHeaderLabels({QStringLiteral("号码"), QStringLiteral("昵称"),
                                 QStringLiteral("一段很长很长很长的列标题")});
        // Thirty rows do not fit into a height of 130, so the list has something to scroll. The
        // tree takes ownership of each item.
        for (int i = 0; i < 30; ++i)
            m_list->addTopLevelItem(new QTreeWidgetItem(
                {QString::number(13800000000LL + i), QStringLiteral("好友%1").arg(i), "-"}));
        m_list->setGeometry(300, 115, 210, 130);
        // This column alone takes 180 of the list's 210 pixels, so the three columns together are
        // wider than the list.
        m_list->header()->resizeSection(2, 180);
        m_list->Init();
    }

    // The controls are children of the dialog, which deletes them; these pointers do not own
    // anything.
    CSkinButton* m_close = nullptr;
    CPortraitComboBox* m_portrait = nullptr;
    CSkinScrollBar* m_scroll = nullptr;
    CSkinListCtrl* m_list = nullptr;
};

TEST(Gallery, EveryControlInOneSkinnedDialog) {
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "needs an X server";
    SetProgramFolder(QStringLiteral(VESK_PROGRAM_DIR));
    const bool skin = QFileInfo::exists(ProgramPath(QStringLiteral("SkinBmp\\不可拖拽对话框.bmp")));
    QStringList reports;
    uikit::SetPictureErrorReporter([&](const QString& text) { reports << text; });

    GalleryDialog dlg;
    dlg.move(40, 40);
    dlg.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
    dlg.activateWindow();
    if (skin) {
        EXPECT_FALSE(dlg.WindowRegion().isEmpty());
        EXPECT_FALSE(dlg.WindowRegion().contains(QPoint(0, 0))); // rounded corner cut away
        EXPECT_TRUE(dlg.WindowRegion().contains(QPoint(280, 200)));
        EXPECT_EQ(dlg.m_close->size(), QSize(28, 20));
        EXPECT_EQ(dlg.m_portrait->ImageCount(), 3);
        EXPECT_NE(dlg.m_portrait->ImageFor(2), nullptr);
        EXPECT_TRUE(reports.isEmpty()) << reports.join('\n').toStdString();
    }

    // The shaped dialog as the screen shows it, then the pop-ups beside it.
    bool shown = false;
    const QImage shot = testsupport::GrabWindowShown(dlg, &shown);
    EXPECT_TRUE(shown);

    CBmpMenu menu(&dlg);
    menu.LoadStripBitmap();
    menu.AddItem(1, QStringLiteral("打开(&O)"));
    menu.AddItem(2, QStringLiteral("禁用项"), false);
    menu.addSeparator();
    CBmpMenu* sub = menu.AddSubmenu(QStringLiteral("状态(&S)"));
    sub->AddItem(3, QStringLiteral("在线"), true, true);
    menu.AddItem(4, QStringLiteral("关闭(&X)"));
    const QImage menuShot = menu.grab().toImage();

    CTipWnd tip;
    tip.ShowTip(
        QStringLiteral("13800138000 小明\n心情：今天天气很好，出去走走吧，顺便买点水果回来"),
        QPoint(100, 100), &dlg);
    const QImage tipShot = tip.grab().toImage();

    CSkinMessageBox box(QStringLiteral("你确定要删除这个好友吗？"), kMbYesNo | kMbIconQuestion,
                        &dlg);
    box.show();
    const QImage boxShot = box.grab().toImage();
    box.OnButton(2);

    QImage sheet(
        shot.width() + 20 + std::max({menuShot.width(), tipShot.width(), boxShot.width()}),
        std::max(shot.height(), menuShot.height() + tipShot.height() + boxShot.height() + 40),
        QImage::Format_RGB32);
    sheet.fill(QColor(60, 60, 60));
    {
        QPainter p(&sheet);
        p.drawImage(0, 0, shot);
        int y = 0;
        for (const QImage* part : {&menuShot, &tipShot, &boxShot}) {
            p.drawImage(shot.width() + 20, y, *part);
            y += part->height() + 20;
        }
    }
    ASSERT_TRUE(sheet.save(QStringLiteral(VESK_GALLERY_PNG)));
    EXPECT_GT(QFileInfo(QStringLiteral(VESK_GALLERY_PNG)).size(), 0);
    uikit::SetPictureErrorReporter(nullptr);
}

} // namespace
