/*
 * Picks the text for a mode and, for the about and promotion texts, joins in the service settings.
 * The line breaks are set by hand to fit the dialog, which does not wrap.
 */
#include "dialogs/info_texts.h"

QString InfoText(int mode, const ServiceConfig& c) {
    switch (mode) {
    case kInfoIntroduction:
        return QStringLiteral(
            "     Talvex是一个免费的，针对手机用户设\r\n计的聊天交友工具，能够轻松结识新的好友，"
            "\r\n还能在手机上和好友聊天。给好友发送超长文\r\n字、图片，甚至语音对讲，"
            "带给你超强的手机\r\n聊天新享受。");
    case kInfoVoiceHelp:
        return QStringLiteral(
            "     单击选中一位好友，鼠标按住界面下方的“\r\n发送语音”按钮，对着麦克讲话，"
            "讲完后松开\r\n按钮即可。");
    case kInfoPictureHelp:
        return QStringLiteral("     单击选中一位好友，鼠标点击界面下方的“\r\n发送图片”按钮，"
                              "选择需要发送的文件，点击\r\n发送。");
    case kInfoAbout:
        // The settings go in as they are, so a long value makes a long line.
        return QStringLiteral("Talvex 0.505 Beta\r\n") + c.rightsHolder + QStringLiteral("\r\n") +
               c.rightsNotice + QStringLiteral("\r\n客服热线：") + c.hotline +
               QStringLiteral("\r\n");
    case kInfoPromotion:
        return QStringLiteral(
                   "Talvex－最方便最时尚的交友中心，PC\r\n和手机完全互通，文字、表情、语音即时"
                   "\r\n传递。业务免费体验中，赶快加入吧，无\r\n数美女帅哥等你倾诉。\r\n\r\n") +
               QStringLiteral("发送短信") + c.signupKeyword + QStringLiteral("到") + c.shortCode +
               QStringLiteral("立刻获得Talvex号码。");
    // Reached by a mode outside the enum, since the parameter is a plain int.
    default:
        return QStringLiteral("ERROR");
    }
}
