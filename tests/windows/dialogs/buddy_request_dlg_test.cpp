// The buddy-request dialog: its answers, the request text on two lines, and
// the link to the requester's profile.
#include "dialog_fixture.h"

#include "dialogs/buddy_dialog_rules.h"
#include "dialogs/buddy_info_dlg.h"
#include "dialogs/buddy_request_dlg.h"
#include "uikit/small_controls.h"

#include <QPushButton>
#include <QTest>

namespace {

using dialogtest::Find;

TEST(SplitRequestText, LongestBeginningThatFitsAndTheRest) {
    // Each character is 10 wide, a surrogate pair counts as one character.
    const auto width = [](const QString& t) {
        int n = 0;
        for (qsizetype i = 0; i < t.size(); ++i)
            if (!t[i].isLowSurrogate()) n += 10;
        return n;
    };
    const struct {
        QString text;
        QString line3, line4;
    } cases[] = {
        {QStringLiteral("你好"), QStringLiteral("你好"), QString()},
        {QStringLiteral("一二三四五六"), QStringLiteral("一二三四"), QStringLiteral("五六")},
        {QStringLiteral("一二三四五"), QStringLiteral("一二三四"),
         QStringLiteral("五")}, // 50 is not narrower
        {QStringLiteral("一二三\U0001F600五"), QStringLiteral("一二三\U0001F600"),
         QStringLiteral("五")},
        {QStringLiteral("一二三四\U0001F600"), QStringLiteral("一二三四"),
         QStringLiteral("\U0001F600")},
        {QString(), QString(), QString()},
    };
    for (const auto& c : cases) {
        const auto [a, b] = SplitRequestText(c.text, 50, width);
        EXPECT_EQ(a, c.line3) << c.text.toStdString();
        EXPECT_EQ(b, c.line4) << c.text.toStdString();
    }
}

TEST(RequestAnswerCode, WhatEachAnswerSends) {
    EXPECT_EQ(RequestAnswerCode(QStringLiteral("同意")), 1);
    EXPECT_EQ(RequestAnswerCode(QStringLiteral("同意并添加对方")), 3);
    EXPECT_EQ(RequestAnswerCode(QStringLiteral("拒绝")), 0);
    EXPECT_EQ(RequestAnswerCode(QString()), 0);
}

TEST(BuddyRequest, PreselectsAgreeAndAddBackAndOpensTheProfile) {
    dialogtest::UseBuiltSkin();
    dialogtest::RecordingAgent agent;
    CBuddyRequestDlg dlg(theApp());
    dlg.m_requester = QStringLiteral("20001");
    dlg.m_message = QStringLiteral("我是你的大学同学小红，还记得我吗？<b>请加我为好友</b>，谢谢！");
    dlg.show();
    ASSERT_TRUE(dlg.AnswerGroup());
    EXPECT_EQ(dlg.Answer(), QStringLiteral("同意并添加对方"));
    const auto [line3, line4] = dlg.MessageLines();
    EXPECT_FALSE(line4.isEmpty());
    EXPECT_EQ(line3 + line4, dlg.m_message);
    dialogtest::Shot(&dlg, QStringLiteral("buddy_request"));

    // A click on the requester's number opens his profile, which asks for it.
    QTimer::singleShot(50, [] {
        if (auto* info = CBuddyInfoDlg::Registered()) info->reject();
    });
    QTest::mouseClick(&dlg, Qt::LeftButton, {}, dlg.ProfileLinkRect().center());
    const auto sent = agent.Take();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_NE(sent[0].find("to='20001@vesk'"), std::string::npos);

    // Refuse is a choice like the others; a click on OK ends with it.
    testsupport::ClickAt(dlg.AnswerGroup(), QPoint(5, 19 + 5));
    EXPECT_EQ(dlg.Answer(), QStringLiteral("拒绝"));
    testsupport::ClickAtCentre(Find<QPushButton>(&dlg, kIdRequestOk));
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    EXPECT_FALSE(dlg.isVisible());
}

} // namespace
