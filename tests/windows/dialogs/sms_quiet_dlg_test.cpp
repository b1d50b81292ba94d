// The do-not-disturb dialog: its layout, the preselected choice, a choice by
// click, and what the factory hands back.
#include "dialogs/sms_quiet_dlg.h"

#include "app/client_app.h"
#include "skin_fixture.h"
#include "uikit/control_ids.h"
#include "uikit/skin_button.h"
#include "uikit/skin_message_box.h"
#include "uikit/small_controls.h"
#include "windows/vesk_window_factory.h"

#include <QApplication>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

using SmsQuiet = SkinFixture;

// Runs the factory's dialog with the choice, doing `step` once it shows.
std::optional<QString> RunDialog(const QString& choice, std::function<void(CSmsQuietDlg*)> step) {
    // Queued before RunSmsQuiet because that call blocks: the zero-delay timer first fires inside
    // the dialog's own event loop, when the dialog is the active modal widget. The step has to
    // close the dialog, or RunDialog does not return.
    QTimer::singleShot(0, qApp, [step] {
        auto* dialog = qobject_cast<CSmsQuietDlg*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        step(dialog);
    });
    CVeskWindowFactory factory{theApp()};
    return factory.RunSmsQuiet(nullptr, choice);
}

void Click(CSmsQuietDlg* dialog, int id) {
    auto* button = dialog->findChild<CSkinButton*>(ControlName(id));
    ASSERT_NE(button, nullptr);
    QTest::mouseClick(button, Qt::LeftButton);
}

TEST_F(SmsQuiet, LayoutAndItems) {
    RunDialog(QStringLiteral("一周不接收短信"), [](CSmsQuietDlg* d) {
        EXPECT_EQ(d->size(), QSize(280, 220));
        CSkinRadioGroup* radio = d->RadioGroup();
        ASSERT_NE(radio, nullptr);
        EXPECT_EQ(radio->objectName(), ControlName(1300));
        // QRect takes both corners as included, so the group is 229 - 50 + 1 = 180 wide and 199 -
        // 105 + 1 = 95 high.
        EXPECT_EQ(radio->geometry(), QRect(QPoint(50, 105), QPoint(229, 199)));
        ASSERT_EQ(radio->Items().size(), 4u);
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(radio->Items()[size_t(i)].text, CSmsQuietDlg::Choices()[i]);
        EXPECT_EQ(radio->SelectedIndex(), 3);
        EXPECT_EQ(d->findChild<CSkinButton*>(ControlName(1))->pos(), QPoint(65, 190));
        EXPECT_EQ(d->findChild<CSkinButton*>(ControlName(2))->pos(), QPoint(165, 190));
        // Ends the modal loop so that RunDialog can return; its result is of no interest here.
        Click(d, 2);
    });
}

TEST_F(SmsQuiet, WhatOkGivesBack) {
    struct Case {
        const char* name;
        QString preselected;
        int clickRow; // -1: none
        std::optional<QString> want;
        int button;
    } cases[] = {
        {"the preselected choice", QStringLiteral("一周不接收短信"), -1,
         QStringLiteral("一周不接收短信"), 1},
        {"a clicked choice", QStringLiteral("取消免打扰设置"), 2, QStringLiteral("三天不接收短信"),
         1},
        {"an unknown choice selects nothing", QStringLiteral("别的"), -1, QStringLiteral("别的"),
         1},
        {"cancelled", QStringLiteral("取消免打扰设置"), 1, std::nullopt, 2},
    };
    for (const Case& c : cases) {
        std::optional<QString> got = RunDialog(c.preselected, [&](CSmsQuietDlg* d) {
            // Only the row with the unknown text gets in here: it must leave the group without a
            // selection, yet OK gives the same text back.
            if (c.clickRow < 0 && c.preselected == QStringLiteral("别的")) {
                EXPECT_EQ(d->RadioGroup()->SelectedIndex(), -1);
            }
            if (c.clickRow >= 0) {
                // The item's rectangle is used as relative to the radio group, so its centre goes
                // straight into the click on that widget.
                const QRect item = d->RadioGroup()->Items()[size_t(c.clickRow)].rect;
                QTest::mouseClick(d->RadioGroup(), Qt::LeftButton, {}, item.center());
            }
            Click(d, c.button);
        });
        // A cancelled dialog gives nullopt, not the old choice. That case clicks row 1 first, so a
        // changed selection must not come through either.
        EXPECT_EQ(got, c.want) << c.name;
    }
}

} // namespace
