/*
 * Checks the fixed information texts and the small dialog that shows them. A text is chosen by
 * mode and completed from the service settings, which a parser reads from key=value lines. The
 * dialog test then opens one page through the window factory and compares what is on screen with
 * the same text function.
 */
#include "dialogs/info_dlg.h"
#include "dialogs/info_texts.h"
#include "settings_test_support.h"
#include "uikit/control_ids.h"
#include "windows/vesk_window_factory.h"

#include <QPushButton>

namespace {

using settings_test::AppFixture;
using settings_test::WhileShown;

// Compares complete texts, line breaks included, since the breaks are written into the texts
// themselves.
TEST(InfoText, TheTextsOfTheModes) {
    // Short, distinct values make it visible which setting lands in which place of a text.
    ServiceConfig c;
    c.rightsHolder = QStringLiteral("HOLDER");
    c.rightsNotice = QStringLiteral("NOTICE");
    c.hotline = QStringLiteral("HOT");
    c.signupKeyword = QStringLiteral("KEY");
    c.shortCode = QStringLiteral("CODE");
    EXPECT_EQ(
        InfoText(kInfoIntroduction, c),
        QStringLiteral(
            "     "
            "Talvex是一个免费的，针对手机用户设\r\n计的聊天交友工具，能够轻松结识新的好友，\r\n"
            "还能在手机上和好友聊天。给好友发送超长文\r\n字、图片，甚至语音对讲，带给你超强的手机\r"
            "\n"
            "聊天新享受。"));
    EXPECT_EQ(
        InfoText(kInfoVoiceHelp, c),
        QStringLiteral(
            "     "
            "单击选中一位好友，鼠标按住界面下方的“\r\n发送语音”按钮，对着麦克讲话，讲完后松开\r\n"
            "按钮即可。"));
    EXPECT_EQ(
        InfoText(kInfoPictureHelp, c),
        QStringLiteral(
            "     "
            "单击选中一位好友，鼠标点击界面下方的“\r\n发送图片”按钮，选择需要发送的文件，点击\r\n"
            "发送。"));
    // Four lines, each ending in a line break; the holder, the notice and the hotline come from
    // the settings.
    EXPECT_EQ(InfoText(kInfoAbout, c),
              QStringLiteral("Talvex 0.505 Beta\r\nHOLDER\r\nNOTICE\r\n客服热线：HOT\r\n"));
    EXPECT_EQ(InfoText(kInfoPromotion, c),
              QStringLiteral(
                  "Talvex－最方便最时尚的交友中心，PC\r\n和手机完全互通，文字、表情、语音即时\r\n"
                  "传递。业务免费体验中，赶快加入吧，无\r\n数美女帅哥等你倾诉。\r\n\r\n"
                  "发送短信KEY到CODE立刻获得Talvex号码。"));
    // A mode that has no text gives "ERROR", not an empty string.
    for (int mode : {-1, 5, 100})
        EXPECT_EQ(InfoText(mode, c), QStringLiteral("ERROR")) << mode;
    // The about text has its four lines.
    EXPECT_EQ(InfoText(kInfoAbout, ServiceConfig{}).count(QStringLiteral("\r\n")), 4);

    // The configured parts come from the service settings; a line that is
    // too long keeps the built-in text.
    const ServiceConfig read = ParseServiceConfig(
        "hotline=12345\nrights_holder=某公司\nshort_code=" + QByteArray(200, '9') + "\n");
    EXPECT_EQ(read.hotline, QStringLiteral("12345"));
    EXPECT_EQ(read.rightsHolder, QStringLiteral("某公司"));
    // The 200 digits are over the length limit, so the default stays; the value is not cut to fit,
    // and the other lines are still taken.
    EXPECT_EQ(read.shortCode, ServiceConfig{}.shortCode);
}

using InfoDialog = AppFixture;

// ShowInfo runs the dialog, so the text is copied out while it is up and compared after it has
// been closed.
TEST_F(InfoDialog, ShowsTheTextOfItsModeAndClosesWithBack) {
    CVeskWindowFactory factory{theApp()};
    QString shown;
    EXPECT_TRUE(WhileShown<CInfoDlg>(
        [&](CInfoDlg& d) {
            shown = d.ShownText();
            EXPECT_EQ(d.size(), QSize(280, 150));
            d.findChild<QPushButton*>(ControlName(kIdInfoReturn))->click();
        },
        [&] { factory.ShowInfo(nullptr, InfoPage::About); }));
    // The expected text is built from the application's own settings, the same source the dialog
    // has to use.
    EXPECT_EQ(shown, InfoText(kInfoAbout, theApp().m_service));
}

} // namespace
