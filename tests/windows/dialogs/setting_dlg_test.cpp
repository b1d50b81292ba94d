#include "app/vesk_html_view.h"
#include "chat/transfer.h"
#include "dialogs/portrait_upload.h"
#include "dialogs/setting_dlg.h"
#include "dialogs/setting_rules.h"
#include "platform/secret_store.h"
#include "settings_test_support.h"
#include "support/test_pictures.h"
#include "support/tiny_http.h"
#include "uikit/control_ids.h"
#include "uikit/skin_combo_box.h"
#include "uikit/small_controls.h"
#include "windows/vesk_window_factory.h"

#include <QDateEdit>
#include <QDir>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <cstring>
#include <filesystem>
#include <future>

namespace {

using settings_test::AppFixture;

// One-digit months and days are padded to two, so 2007-9-5 becomes 2007-09-05. Text with other
// separators or a further part is passed through unchanged.
TEST(NormaliseBirthday, FourTwoAndTwoDigits) {
    struct Case {
        const char* control;
        const char* sent;
    } cases[] = {
        {"2007-9-5", "2007-09-05"},
        {"2007-9-28", "2007-09-28"},
        {"2007-10-5", "2007-10-05"},
        {"2007-10-28", "2007-10-28"},
        {"1990-01-01", "1990-01-01"},
        {"2007/9/5", "2007/9/5"},
        {"2007-10-28-extra", "2007-10-28-extra"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(NormaliseBirthday(QString::fromLatin1(c.control)), QString::fromLatin1(c.sent));
}

TEST(CheckPersonalPage, ChecksInOrderThenTheVcard) {
    // A valid page that every case copies and then spoils in one place, so a refusal can only come
    // from that edit.
    PersonalInput ok;
    ok.nickname = QStringLiteral("  Tom  ");
    ok.sex = QStringLiteral("男");
    ok.mood = QStringLiteral("开心");
    ok.portrait = 3;
    ok.date = QDate(2007, 9, 5);
    ok.birthdayKnown = true;
    struct Case {
        const char* what;
        void (*edit)(PersonalInput&);
        // Null means that the page is accepted.
        const char16_t* refusal;
    } cases[] = {
        {"blank nickname", [](PersonalInput& in) { in.nickname = QStringLiteral("   "); },
         u"昵称不能为空"},
        {"blank nickname before a bad portrait",
         [](PersonalInput& in) {
             // Two faults at once: the nickname message must win, which fixes the order of the
             // checks.
             in.nickname.clear();
             in.portrait = -1;
         },
         u"昵称不能为空"},
        {"no portrait", [](PersonalInput& in) { in.portrait = -1; }, u"获取头像失败"},
        {"portrait 9", [](PersonalInput& in) { in.portrait = 9; }, u"获取头像失败"},
        {"sex with a blank", [](PersonalInput& in) { in.sex = QStringLiteral("男 "); },
         u"您输入的性别不可识别"},
        {"typed sex", [](PersonalInput& in) { in.sex = QStringLiteral("12"); },
         u"您输入的性别不可识别"},
        {"portrait 8", [](PersonalInput& in) { in.portrait = 8; }, nullptr},
        {"portrait 0, female",
         [](PersonalInput& in) {
             // Portrait 0 is the lowest valid one and must not be taken for a missing portrait,
             // which is -1. The highest is 8.
             in.portrait = 0;
             in.sex = QStringLiteral("女");
         },
         nullptr},
    };
    for (const Case& c : cases) {
        PersonalInput in = ok;
        c.edit(in);
        const PersonalCheck check = CheckPersonalPage(in);
        // An accepted page has an empty refusal. Qt treats null and empty strings as equal here,
        // so either would pass.
        EXPECT_EQ(check.refusal, c.refusal ? QString::fromUtf16(c.refusal) : QString()) << c.what;
    }
    const PersonalCheck check = CheckPersonalPage(ok);
    // The nickname is sent without its surrounding blanks, while the sex is compared exactly: "男 "
    // was refused above.
    EXPECT_EQ(check.vcard.nickname, QByteArray("Tom"));
    EXPECT_EQ(check.vcard.sex, QStringLiteral("男").toUtf8());
    EXPECT_EQ(check.vcard.birthday, QByteArray("2007-09-05"));
    EXPECT_EQ(check.vcard.mood, QStringLiteral("开心").toUtf8());
    EXPECT_EQ(check.vcard.icon, 3);

    // An unknown birthday goes as it was unless the user chose a date.
    PersonalInput unknown = ok;
    unknown.birthdayKnown = false;
    unknown.storedBirthday = QString();
    // Stands for the date a control shows when no birthday is known. It must not be sent as if the
    // user had chosen it, so it counts only once dateTouched is set.
    unknown.date = QDate(2000, 1, 1);
    EXPECT_EQ(CheckPersonalPage(unknown).vcard.birthday, QByteArray());
    unknown.dateTouched = true;
    EXPECT_EQ(CheckPersonalPage(unknown).vcard.birthday, QByteArray("2000-01-01"));
}

TEST(ApplyOptions, OnlyTheOptionsOfTheWindowChange) {
    SystemSetting record = DefaultSystemSetting();
    // These fields get values other than the defaults, or values the window has no control for, so
    // that an unwanted write to them shows up.
    record.bVoiceIn = 0;
    record.nCallInPolicy = 7;
    record.nAddPolicy = 3;
    SystemSetting before = record;
    OptionInput in;
    in.autoStart = true; // as stored
    in.alwaysOnTop = true;
    in.msgSound = false;
    in.onlineSound = true;
    in.refuseStranger = true;
    in.addPolicyIndex = -1;
    // The result tells whether the auto-start option changed, not whether anything did: three
    // other options change here and it is still false.
    EXPECT_FALSE(ApplyOptions(in, &record));
    // Read as raw bytes because the record goes to disk in this layout, so the offsets matter as
    // well as the field names.
    const auto* bytes = reinterpret_cast<const uint8_t*>(&record);
    EXPECT_EQ(bytes[0], 1);
    EXPECT_EQ(bytes[1], 1);
    EXPECT_EQ(bytes[2], 0); // incoming voice as it was
    EXPECT_EQ(bytes[3], 0);
    EXPECT_EQ(bytes[4], 1);
    EXPECT_EQ(bytes[1202], 1);
    EXPECT_EQ(record.nAddPolicy, 3); // nothing selected: unchanged
    EXPECT_EQ(record.nCallInPolicy, 7);
    // Everything else of the record is untouched.
    before.bAlwaysOnTop = 1;
    before.bMsgSound = 0;
    before.bRefuseStranger = 1;
    // The copy receives the three expected changes by hand and then both records must match in
    // full. The online sound is missing from the list because it was already on.
    EXPECT_EQ(std::memcmp(&before, &record, sizeof record), 0);

    // The radio index counts from 0 and the stored policy from 1, so indexes 0, 1 and 2 are stored
    // as 1, 2 and 3.
    for (int index = 0; index < 3; ++index) {
        in.addPolicyIndex = index;
        ApplyOptions(in, &record);
        EXPECT_EQ(record.nAddPolicy, index + 1);
    }
    in.autoStart = false;
    EXPECT_TRUE(ApplyOptions(in, &record));
    EXPECT_EQ(record.bAutoStart, 0);
    // The way back from stored policy to index: values outside 1 to 3 give -1, which means no
    // button is selected.
    EXPECT_EQ(AddPolicyIndex(0), -1);
    EXPECT_EQ(AddPolicyIndex(4), -1);
    EXPECT_EQ(AddPolicyIndex(2), 1);
}

TEST(PortraitTooLarge, UnderOneHundredKilobytes) {
    EXPECT_FALSE(PortraitTooLarge(0));
    EXPECT_FALSE(PortraitTooLarge(50 * 1024));
    EXPECT_FALSE(PortraitTooLarge(102399));
    // The limit itself, 100 * 1024 = 102400 bytes, is already too large; one byte less passes.
    EXPECT_TRUE(PortraitTooLarge(102400));
    // 4 GiB is 2 to the power of 32, so a size cut down to 32 bits would become 0 and look like an
    // empty file.
    EXPECT_TRUE(PortraitTooLarge(qint64(4) << 30));
}

TEST(RegionItems, ThirtySixInOrder) {
    ASSERT_EQ(RegionItems().size(), 36);
    EXPECT_EQ(RegionItems().front(), QStringLiteral("广东"));
    EXPECT_EQ(RegionItems().at(7), QStringLiteral("内蒙古"));
    EXPECT_EQ(RegionItems().back(), QStringLiteral("保密"));
}

class SettingWindow : public AppFixture {
  protected:
    void SetUp() override {
        AppFixture::SetUp();
        CClientApp& app = theApp();
        app.m_own.nick = QStringLiteral("小明");
        app.m_own.gender = QStringLiteral("女");
        app.m_own.region = QStringLiteral("火星");
        app.m_own.mood = QStringLiteral("今天不错");
        app.m_own.portrait = 4;
        app.m_own.birthday = QStringLiteral("1990-02-03");
        app.m_own.birthYear = 1990;
        app.m_own.birthMonth = 2;
        app.m_own.birthDay = 3;
        app.m_own.portraitPath.clear();
        // The passwords go where the desktop keeps them.
        app.SetSecretStore(std::make_unique<CMemorySecretStore>());
    }
    void TearDown() override {
        theApp().SetSecretStore(nullptr);
        AppFixture::TearDown();
    }

    CSettingDlg& Open(int page) {
        m_dialog = std::make_unique<CSettingDlg>(theApp());
        m_dialog->m_page = page;
        m_dialog->show();
        return *m_dialog;
    }
    template <typename T> T* Get(int id) { return m_dialog->findChild<T*>(ControlName(id)); }
    void Click(int id) { Get<QPushButton>(id)->click(); }
    std::string VcardOf(const char* nick, const char* sex, const char* birthday, const char* mood,
                        int icon) {
        return std::string("<iq type='set'><query xmlns='vcard-temp'><ADR><PCODE>") + sex +
               "</PCODE></ADR><NICKNAME>" + nick + "</NICKNAME><BIRTHDAY>" + birthday +
               "</BIRTHDAY><DESC>" + mood + "</DESC><ICON>" + std::to_string(icon) +
               "</ICON></query></iq>";
    }

    std::unique_ptr<CSettingDlg> m_dialog;
};

TEST_F(SettingWindow, OpensOnThePersonalPageWithTheOwnProfile) {
    Open(kSettingPersonal);
    EXPECT_EQ(m_dialog->size(), QSize(360, 330));
    EXPECT_EQ(m_dialog->windowTitle(), QStringLiteral("个人设置"));
    EXPECT_EQ(Get<QLineEdit>(kIdSettingNumber)->text(), QStringLiteral("10001"));
    EXPECT_TRUE(Get<QLineEdit>(kIdSettingNumber)->isReadOnly());
    EXPECT_EQ(Get<QLineEdit>(kIdSettingNickname)->text(), QStringLiteral("小明"));
    EXPECT_EQ(Get<CSkinComboBox>(kIdSettingSex)->currentText(), QStringLiteral("女"));
    // A region the list lacks is shown as it is; the region cannot be edited.
    EXPECT_EQ(Get<CSkinComboBox>(kIdSettingRegion)->currentText(), QStringLiteral("火星"));
    EXPECT_FALSE(Get<CSkinComboBox>(kIdSettingRegion)->isEnabled());
    // Still 36, so the unknown region is displayed without being added to the list.
    EXPECT_EQ(Get<CSkinComboBox>(kIdSettingRegion)->count(), 36);
    EXPECT_EQ(Get<QDateEdit>(kIdSettingBirthday)->text(), QStringLiteral("1990-02-03"));
    EXPECT_EQ(Get<QPlainTextEdit>(kIdSettingMood)->toPlainText(), QStringLiteral("今天不错"));
    EXPECT_EQ(Get<CPortraitComboBox>(kIdSettingPortrait)->GetSelectedData(), 4);
    EXPECT_TRUE(Get<CVeskHtmlView>(kIdSettingPortraitView)->isVisible());
    // The controls of the other pages exist from the start and are only hidden.
    EXPECT_FALSE(Get<CSkinCheckBox>(kIdSettingAutoStart)->isVisible());
    // Slot 1307 has no control.
    EXPECT_EQ(m_dialog->findChild<QWidget*>(ControlName(1307)), nullptr);
}

TEST_F(SettingWindow, OkOnThePersonalPageSendsTheProfileAndWritesTheOptions) {
    // The window has no control for incoming voice in this test, so the 0 must still be there in
    // the saved file.
    theApp().m_setting.bVoiceIn = 0;
    // Put into the record only to prove that it does not reach the file.
    std::strcpy(theApp().m_setting.szSocksPassword, "proxysecret");
    Open(kSettingPersonal);
    Get<QLineEdit>(kIdSettingNickname)->setText(QStringLiteral(" Tom "));
    Get<CSkinComboBox>(kIdSettingSex)->setCurrentIndex(0);
    Get<QDateEdit>(kIdSettingBirthday)->setDate(QDate(2007, 9, 5));
    Get<QPlainTextEdit>(kIdSettingMood)->setPlainText(QStringLiteral("a&b"));
    Get<CPortraitComboBox>(kIdSettingPortrait)->setCurrentIndex(2);
    dialogtest::MessageBoxes boxes;
    Click(kIdSettingOk);
    EXPECT_TRUE(boxes.Texts().isEmpty());
    EXPECT_EQ(m_dialog->result(), QDialog::Accepted);
    // The blanks around the nickname are gone, the ampersand in the mood is escaped, and the
    // second combo index, counted from 0, is sent as icon 2.
    EXPECT_EQ(Take(), std::vector<std::string>{VcardOf("Tom", "男", "2007-09-05", "a&amp;b", 2)});

    const QByteArray file = ReadFile(QStringLiteral("Config/SystemSetting.conf"));
    ASSERT_EQ(file.size(), 1212);
    EXPECT_EQ(file.at(0), 1);
    EXPECT_EQ(file.at(2), 0); // incoming voice as it was
    EXPECT_EQ(file.at(3), 1);
    // Bytes 367 to 621 must be zeros, and the next check makes sure that the password text is
    // nowhere else in the file.
    EXPECT_EQ(file.mid(367, 255), QByteArray(255, '\0'));
    EXPECT_FALSE(file.contains("proxysecret"));
    // A four-byte number with the low byte first, so these bytes read as 2.
    EXPECT_EQ(file.mid(1204, 4), QByteArray("\x02\0\0\0", 4));
}

TEST_F(SettingWindow, AnUnknownBirthdayGoesUnchanged) {
    theApp().m_own.birthday.clear();
    theApp().m_own.birthYear = 0;
    Open(kSettingPersonal);
    Click(kIdSettingOk);
    EXPECT_EQ(Take(), std::vector<std::string>{
                          "<iq type='set'><query xmlns='vcard-temp'><ADR><PCODE>女</PCODE></ADR>"
                          "<NICKNAME>小明</NICKNAME><BIRTHDAY/><DESC>今天不错</DESC><ICON>4</ICON>"
                          "</query></iq>"});
}

TEST_F(SettingWindow, RefusalsKeepTheWindowOpenAndSendNothing) {
    Open(kSettingPersonal);
    Get<QLineEdit>(kIdSettingNickname)->setText(QStringLiteral("   "));
    dialogtest::MessageBoxes boxes;
    Click(kIdSettingOk);
    EXPECT_EQ(boxes.Texts(), QStringList{QStringLiteral("昵称不能为空")});
    Get<QLineEdit>(kIdSettingNickname)->setText(QStringLiteral("Tom"));
    // The sex box accepts typed text, so a value outside its list can reach the check.
    Get<CSkinComboBox>(kIdSettingSex)->setEditText(QStringLiteral("5"));
    Click(kIdSettingOk);
    EXPECT_EQ(boxes.Last(), QStringLiteral("您输入的性别不可识别"));
    EXPECT_TRUE(m_dialog->isVisible());
    EXPECT_TRUE(Take().empty());
    // No settings file either: a refused personal page stops OK before the options are saved.
    EXPECT_TRUE(ReadFile(QStringLiteral("Config/SystemSetting.conf")).isEmpty());
}

TEST_F(SettingWindow, OkOnAnotherPageSendsNoProfile) {
    Open(kSettingPersonal);
    Get<QLineEdit>(kIdSettingNickname)->setText(QStringLiteral("Edited"));
    Click(kIdSettingSystemTab);
    EXPECT_EQ(m_dialog->windowTitle(), QStringLiteral("系统设置"));
    EXPECT_TRUE(Get<CSkinCheckBox>(kIdSettingAutoStart)->isVisible());
    EXPECT_FALSE(Get<QLineEdit>(kIdSettingNickname)->isVisible());
    // Ticked on one page and confirmed from another: the options must survive the changes of page,
    // unlike the edits on the personal page.
    Get<CSkinCheckBox>(kIdSettingOnTop)->SetChecked(true);
    Click(kIdSettingPermissionTab);
    EXPECT_EQ(m_dialog->windowTitle(), QStringLiteral("权限设置"));
    Get<CSkinCheckBox>(kIdSettingRefuseStranger)->SetChecked(true);
    // Back on the personal page, the unsaved edit is gone.
    Click(kIdSettingPersonalTab);
    EXPECT_EQ(Get<QLineEdit>(kIdSettingNickname)->text(), QStringLiteral("小明"));
    // Edited once more and left behind, so that OK on the permission page has an unsaved profile
    // change that it must not send.
    Get<QLineEdit>(kIdSettingNickname)->setText(QStringLiteral("Edited"));
    Click(kIdSettingPermissionTab);
    Click(kIdSettingOk);
    EXPECT_EQ(m_dialog->result(), QDialog::Accepted);
    EXPECT_TRUE(Take().empty());
    EXPECT_EQ(theApp().m_setting.bAlwaysOnTop, 1);
    EXPECT_EQ(theApp().m_setting.bRefuseStranger, 1);
}

TEST_F(SettingWindow, TheSystemPageOpensWithTheStoredOptions) {
    // A reference to the live settings, so a change made here is seen by the next window that
    // opens and a save shows up in it.
    SystemSetting& s = theApp().m_setting;
    s.bAutoStart = 0;
    s.bMsgSound = 0;
    s.nAddPolicy = 3;
    Open(kSettingSystem);
    EXPECT_EQ(m_dialog->windowTitle(), QStringLiteral("系统设置"));
    EXPECT_FALSE(Get<CSkinCheckBox>(kIdSettingAutoStart)->IsChecked());
    EXPECT_FALSE(Get<CSkinCheckBox>(kIdSettingMsgSound)->IsChecked());
    EXPECT_TRUE(Get<CSkinCheckBox>(kIdSettingOnlineSound)->IsChecked());
    // Stored policy 3 is the third button, index 2.
    EXPECT_EQ(Get<CSkinRadioGroup>(kIdSettingAddPolicy)->SelectedIndex(), 2);
    s.nAddPolicy = 9;
    Open(kSettingSystem);
    EXPECT_EQ(Get<CSkinRadioGroup>(kIdSettingAddPolicy)->SelectedIndex(), -1);
    Click(kIdSettingOk);
    // Policy 9 matches no button, so nothing is selected and OK has to leave the stored value
    // alone.
    EXPECT_EQ(s.nAddPolicy, 9);
}

TEST_F(SettingWindow, AFailedSaveIsReportedAndTheOldFileStays) {
    QDir().mkpath(AppPath(QStringLiteral("Config")));
    // As long as a real settings file but filled with one byte value, so any part of a new save
    // would stand out.
    const QByteArray old(1212, '\x07');
    {
        QFile f(AppPath(QStringLiteral("Config/SystemSetting.conf")));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(old);
    }
    Open(kSettingSystem);
    dialogtest::MessageBoxes boxes;
    {
        // The record has 1212 bytes, so a limit of 100 makes the write fail partway. The inner
        // block keeps the limit to this click alone.
        settings_test::FileSizeLimit limit(100);
        Click(kIdSettingOk);
    }
    EXPECT_EQ(boxes.Texts(), QStringList{QStringLiteral("对不起，保存系统设置失败")});
    EXPECT_TRUE(m_dialog->isVisible());
    // The old file has to be complete, neither shortened nor partly overwritten by the failed
    // attempt.
    EXPECT_EQ(ReadFile(QStringLiteral("Config/SystemSetting.conf")), old);
}

TEST_F(SettingWindow, ThePortraitUploadRefusesBigPicturesAndWaitsForOtherTransfers) {
    Open(kSettingPersonal);
    const QString big = AppPath(QStringLiteral("big.png"));
    const QString fits = AppPath(QStringLiteral("fits.png"));
    {
        QFile f(big);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(102400, 'x'));
        QFile g(fits);
        ASSERT_TRUE(g.open(QIODevice::WriteOnly));
        g.write(QByteArray(102399, 'x'));
    }
    dialogtest::MessageBoxes boxes;
    m_dialog->UploadPortraitFile(big);
    EXPECT_EQ(boxes.Texts(), QStringList{QStringLiteral("请选择小于100k的头像！")});
    // A chat window's download holds the program's transfer slot.
    struct UntilCancelled : ITransferRun {
        std::promise<void> cancelled;
        std::shared_future<void> ends = cancelled.get_future().share();
        QByteArray Run() override {
            ends.wait();
            return QByteArray();
        }
        void Cancel() override { cancelled.set_value(); }
    };
    struct Owner : ITransferOwner {
        void OnTransferDone(const TransferResult&) override {}
        void OnTransferProgress(int64_t, int64_t) override {}
    } owner;
    CTransferCenter& center = CTransferCenter::Instance();
    const uint32_t job =
        center.Start(&owner, TransferKind::DownloadOpen, std::make_unique<UntilCancelled>());
    ASSERT_NE(job, 0u);
    m_dialog->UploadPortraitFile(fits);
    m_dialog->OnUploadPortrait();
    EXPECT_EQ(boxes.Texts().size(), 1);
    EXPECT_FALSE(PortraitUploadRuns());
    center.Forget(&owner);
    EXPECT_FALSE(center.Busy());
}

TEST_F(SettingWindow, AnUploadedPortraitShowsInTheOwnPanes) {
    std::filesystem::path old = std::filesystem::current_path();
    std::filesystem::current_path(m_dir.path());
    TinyHttp http;
    const QByteArray picture = PngBytes(30, 30, Qt::magenta);
    const QString link = http.Url(QStringLiteral("/portrait?id=10001@vesk"));
    http.Answer("/up/my%20face.png", TinyHttp::Response(500, "no"));
    http.Answer("/up/myface.png", TinyHttp::Response(200, link.toUtf8() + "\r\n"));
    http.Answer("/portrait?id=10001@vesk", TinyHttp::Response(200, picture));
    ASSERT_EQ(vesk_agent_set_upload_url(m_agent, qPrintable(http.Url(QStringLiteral("/up/")))), 0);
    ASSERT_EQ(vesk_agent_set_identity(m_agent, "10001", "111111"), 0);

    Open(kSettingPersonal);
    const QString path = AppPath(QStringLiteral("my face.png"));
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(PngBytes(40, 40, Qt::magenta));
    }
    CVeskHtmlView* view = m_dialog->PortraitView();
    QSignalSpy shown(view, &CVeskHtmlView::DownloadComplete);
    m_dialog->UploadPortraitFile(path);
    EXPECT_TRUE(PortraitUploadRuns());
    EXPECT_FALSE(CTransferCenter::Instance().Busy());
    EXPECT_TRUE(QTest::qWaitFor([&] { return !PortraitUploadRuns(); }, 10000));
    std::filesystem::current_path(old);

    // The pane asked for the portrait when the window opened; then the
    // blank-free copy went up with the account's credentials, and came back.
    ASSERT_EQ(http.received.size(), 3u);
    const auto post = std::find_if(http.received.begin(), http.received.end(),
                                   [](const QByteArray& r) { return r.startsWith("POST "); });
    ASSERT_NE(post, http.received.end());
    EXPECT_TRUE(post->startsWith("POST " + http.Url(QStringLiteral("/up/myface.png")).toUtf8()));
    EXPECT_TRUE(post->contains("Vesk-Auth: 10001@vesk;"));
    EXPECT_EQ(theApp().m_own.portraitPath.toStdString(),
              AppPath(QStringLiteral("data/portrait")).toStdString());
    EXPECT_EQ(view->PageMode(), CVeskHtmlView::kModeLocal);
    EXPECT_EQ(view->Picture().size(), QSize(30, 30));
    EXPECT_FALSE(shown.isEmpty());
}

} // namespace
