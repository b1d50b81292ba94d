// The buddy profile dialog: what it shows for each kind of identifier, which
// answers it takes, the copied profile, and the window as the user sees it.
#include "dialog_fixture.h"

#include "app/bridge_payloads.h"
#include "dialogs/buddy_info_dlg.h"
#include "dialogs/buddy_info_rules.h"
#include "vesksrc/vesk_api.h"
#include "vesksrc/vesk_contacts.h"
#include "vesksrc/vesk_profile.h"

#include <QPushButton>
#include <QTest>

namespace {

using dialogtest::RecordingAgent;
using dialogtest::Shot;

// Service numbers are asked for, and a bare 20001 gets its domain added for the request. Gateway
// identifiers are not asked for; their number is made from the part before the @, with the first %
// turned into an @. A % in first place stops that, so the second one in the odd name stays too. An
// empty identifier gives neither a request nor a number.
TEST(ProfileTarget, ByIdentifierKind) {
    const struct {
        const char* id;
        bool ask;
        const char* request;
        const char* number;
    } cases[] = {
        {"20001@vesk", true, "20001@vesk", ""},
        {"20001", true, "20001@vesk", ""},
        {"alice%example.com@msn.vesk", false, "", "alice@example.com"},
        {"%odd%name@msn.vesk", false, "",
         "%odd%name"}, // only a first % that is not the first character
        {"123456@qq.vesk", false, "", "123456"},
        {"", false, "", ""},
    };
    for (const auto& c : cases) {
        const ProfileTarget t = ProfileTargetOf(QString::fromUtf8(c.id));
        EXPECT_EQ(t.ask, c.ask) << c.id;
        EXPECT_EQ(t.requestId, QString::fromUtf8(c.request)) << c.id;
        EXPECT_EQ(t.number, QString::fromUtf8(c.number)) << c.id;
    }
    // A roster name equal to the whole identifier counts as no name, so the part before the @ is
    // shown; another name is shown as it is.
    EXPECT_EQ(GatewayNickname(QStringLiteral("123@qq.vesk"), QStringLiteral("123@qq.vesk")),
              QStringLiteral("123"));
    EXPECT_EQ(GatewayNickname(QStringLiteral("123@qq.vesk"), QStringLiteral("小企鹅")),
              QStringLiteral("小企鹅"));
}

TEST(ProfileLabels, NumberLabelByGroupAndWideBlanks) {
    // The label depends on the group's name, not on the identifier. Just the third one ends in a
    // colon.
    EXPECT_EQ(ProfileLabels(QStringLiteral("QQ"))[1], QStringLiteral("QQ号码"));
    EXPECT_EQ(ProfileLabels(QStringLiteral("MSN"))[1], QStringLiteral("MSN号码"));
    EXPECT_EQ(ProfileLabels(QStringLiteral("我的好友"))[1], QStringLiteral("Talvex号码:"));
    const QStringList labels = ProfileLabels(QString());
    // An ASSERT, because the checks after it index up to 6 and would read past the end of a
    // shorter list.
    ASSERT_EQ(labels.size(), 7);
    EXPECT_EQ(labels[0], QStringLiteral("昵\u3000\u3000称:"));
    EXPECT_EQ(labels[4], QStringLiteral("地\u3000\u3000区:"));
    EXPECT_EQ(labels[6], QStringLiteral("心情短语:"));
}

// Letter case and whatever follows a slash do not count, but the rest must match as a whole:
// 200011 is not taken for 20001, nor is the same number at another domain. Two empty identifiers
// do not match either.
TEST(IsAnswerFor, OnlyTheIdentifierAskedFor) {
    const struct {
        const char* asked;
        const char* answer;
        bool taken;
    } cases[] = {
        {"20001@vesk", "20001@vesk", true},
        {"20001@vesk", "20001@VESK", true},
        {"20001@vesk", "20001@vesk/pc", true},
        {"20001@vesk", "20002@vesk", false},
        {"20001@vesk", "200011@vesk", false},
        {"20001@vesk", "", false},
        {"", "", false},
        {"20001@vesk", "20001@qq.vesk", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsAnswerFor(QString::fromUtf8(c.asked), QString::fromUtf8(c.answer)), c.taken)
            << c.asked << " " << c.answer;
}

// A profile record as the library parses it from a vCard.
struct ParsedProfile {
    // Builds the tree, then lets the library fill the profile from it, using the stack for memory.
    // The profile's strings are good while this object lives, so a test copies out what it needs
    // before that ends.
    explicit ParsedProfile(const std::string& xml, const char* jid) {
        int err = 0;
        tree = iks_tree(xml.c_str(), xml.size(), &err);
        EXPECT_EQ(err, IKS_OK);
        stack = iks_stack_new(1024, 1024);
        vesk_profile_parse(&profile, tree, stack);
        // Set by hand because the card does not name its owner. The stack holds this string, so it
        // is freed with the rest.
        profile.jid = iks_stack_strdup(stack, jid, 0);
    }
    // Frees the tree and the stack, after which the profile's pointers are dead. An object of this
    // type must not be copied, or both would be freed twice.
    ~ParsedProfile() {
        iks_delete(tree);
        iks_stack_delete(stack);
    }
    iks* tree = nullptr;
    ikstack* stack = nullptr;
    // Zeroed first, so a field the card lacks does not start out with a stray value.
    vesk_profile profile{};
};

// The fields do not sit where their names suggest: the sex is in PCODE, the age in ROLE and the
// mood in DESC. The mood has escaped angle brackets, so the tests can tell whether it is treated
// as plain text.
const char* kCard20001 =
    "<vCard xmlns='vcard-temp'><NICKNAME>小红</NICKNAME><ADR><PCODE>女</PCODE>"
    "<REGION>深圳</REGION><HLR_CITY>755</HLR_CITY></ADR><ROLE>25</ROLE>"
    "<BIRTHDAY>1982-05-17</BIRTHDAY><DESC>今天心情不错&lt;b&gt;</DESC></vCard>";

TEST(CopyBuddyProfile, EveryFieldAndItsBound) {
    // Must outlive the call below, which reads through the profile's pointers; the copy is then
    // checked on its own.
    ParsedProfile parsed(kCard20001, "20001@vesk");
    const auto copy = CopyBuddyProfile(parsed.profile);
    EXPECT_EQ(copy->jid, "20001@vesk");
    EXPECT_EQ(copy->nickname, QStringLiteral("小红"));
    EXPECT_EQ(copy->sex, QStringLiteral("女"));
    EXPECT_EQ(copy->region, QStringLiteral("深圳"));
    EXPECT_EQ(copy->birthday, QStringLiteral("1982-05-17"));
    EXPECT_EQ(copy->age, 25);
    EXPECT_TRUE(copy->hasMood);
    // The XML escapes are undone once while parsing, and the brackets then stay in the text as
    // characters.
    EXPECT_EQ(copy->mood, QStringLiteral("今天心情不错<b>"));

    // No age and no description; a nickname far beyond the field is cut at a
    // whole character (3 bytes each: 86 of them fit in 259 bytes).
    std::string nick;
    for (int i = 0; i < 300; ++i)
        nick += "好";
    ParsedProfile bare("<vCard><NICKNAME>" + nick + "</NICKNAME></vCard>", "20002@vesk");
    const auto cut = CopyBuddyProfile(bare.profile);
    // A missing age is 0, and a missing description is told by the flag and not by an empty mood.
    EXPECT_EQ(cut->age, 0);
    EXPECT_FALSE(cut->hasMood);
    // The name is 900 bytes long. 86 characters take 258, and one more would end at 261, past the
    // bound.
    EXPECT_EQ(cut->nickname, QString(86, QChar(0x597D)));
}

// The own number is 10001 in every test here, and that is what the dialog compares with to tell
// the user's own profile from a buddy's. The agent records what the dialog sends, so a test can
// also prove that nothing was asked.
class BuddyInfo : public ::testing::Test {
  protected:
    void SetUp() override {
        dialogtest::UseBuiltSkin();
        theApp().m_own.jid = QStringLiteral("10001");
    }
    void TearDown() override { theApp().m_own.jid.clear(); }

    // The identifier and the group are set before show, which is when the dialog fills its fields
    // and sends its request. An ASSERT that fails in here leaves this helper, not the test that
    // called it.
    static void Open(CBuddyInfoDlg& dlg, const QString& id, const QString& group) {
        dlg.m_buddyId = id;
        dlg.m_groupName = group;
        dlg.show();
        ASSERT_TRUE(testsupport::WaitUntil([&] { return dlg.isVisible(); }, 2000));
    }
    RecordingAgent agent;
};

TEST_F(BuddyInfo, ServiceBuddyAsksAndTakesOnlyItsOwnAnswer) {
    CBuddyInfoDlg dlg(theApp());
    Open(dlg, QStringLiteral("20001"), QStringLiteral("我的好友"));
    // The dialog that waits for an answer registers itself, which is how it can be found when the
    // answer comes.
    EXPECT_EQ(CBuddyInfoDlg::Registered(), &dlg);
    const std::vector<std::string> asked = {
        "<iq type='get' to='20001@vesk'><query xmlns='vcard-temp' version='2'/></iq>"};
    // Take also empties the record, so each later call shows just what was sent since the one
    // before.
    EXPECT_EQ(agent.Take(), asked);
    EXPECT_TRUE(dlg.FieldText(kIdInfoNickname).isEmpty());

    // A late answer for somebody else fills nothing and asks again.
    ParsedProfile other("<vCard><NICKNAME>别人</NICKNAME></vCard>", "20009@vesk");
    // The copy is a temporary that lives until the end of this statement, long enough for the call
    // to read it. A wrong answer still returns 0; -1 is kept for a null one.
    EXPECT_EQ(dlg.OnProfileResult(CopyBuddyProfile(other.profile).get()), 0);
    EXPECT_TRUE(dlg.FieldText(kIdInfoNickname).isEmpty());
    // The same request is sent once more, still for 20001 and not for the number in the answer.
    EXPECT_EQ(agent.Take(), asked);
    EXPECT_EQ(dlg.OnProfileResult(nullptr), -1);

    ParsedProfile mine(kCard20001, "20001@vesk");
    EXPECT_EQ(dlg.OnProfileResult(CopyBuddyProfile(mine.profile).get()), 0);
    // The number is shown without its domain, although the request and the answer carry the full
    // identifier.
    EXPECT_EQ(dlg.FieldText(kIdInfoNumber), QStringLiteral("20001"));
    EXPECT_EQ(dlg.FieldText(kIdInfoNickname), QStringLiteral("小红"));
    EXPECT_EQ(dlg.FieldText(kIdInfoSex), QStringLiteral("女"));
    EXPECT_EQ(dlg.FieldText(kIdInfoAge), QStringLiteral("25"));
    EXPECT_EQ(dlg.FieldText(kIdInfoRegion), QStringLiteral("深圳"));
    EXPECT_EQ(dlg.FieldText(kIdInfoBirthday), QStringLiteral("1982-05-17"));
    EXPECT_EQ(dlg.FieldText(kIdInfoMood), QStringLiteral("今天心情不错<b>")); // plain text
    Shot(&dlg, QStringLiteral("buddy_info_service"));

    // Once answered, a second wrong answer asks nothing more.
    EXPECT_EQ(dlg.OnProfileResult(CopyBuddyProfile(other.profile).get()), 0);
    // The dialog remembers that its answer has come: the same wrong profile that led to a new
    // request before now leads to none.
    EXPECT_TRUE(agent.Take().empty());
    EXPECT_EQ(dlg.FieldText(kIdInfoNickname), QStringLiteral("小红"));
}

TEST_F(BuddyInfo, ARegisteredWindowThatIsGoneIsForgotten) {
    {
        // Lives in a block of its own so that its destructor runs before the check below, which
        // needs the registered pointer to be cleared by then.
        CBuddyInfoDlg dlg(theApp());
        Open(dlg, QStringLiteral("20001@vesk"), QString());
        EXPECT_EQ(CBuddyInfoDlg::Registered(), &dlg);
    }
    EXPECT_EQ(CBuddyInfoDlg::Registered(), nullptr);
}

TEST_F(BuddyInfo, GatewayBuddiesShowNumberAndRosterNameWithoutARequest) {
    // The QQ buddy has a name in the roster and the MSN one has none, which gives one case of each
    // kind for the nickname.
    const std::string xml =
        "<query xmlns='jabber:iq:roster'>"
        "<item jid='123456@qq.vesk' name='小企鹅' subscription='both'><group>QQ</group></item>"
        "<item jid='bob%example.com@msn.vesk' subscription='both'><group>MSN</group></item>"
        "</query>";
    int err = 0;
    iks* q = iks_tree(xml.c_str(), xml.size(), &err);
    // Goes into the contact groups of the recording agent, where the dialogs look up the name, so
    // it comes before they open.
    ASSERT_EQ(vesk_contacts_update(vesk_agent_get_groups(agent.Agent()), q, "jabber:iq:roster"), 0);
    iks_delete(q);

    CBuddyInfoDlg qq(theApp());
    Open(qq, QStringLiteral("123456@qq.vesk"), QStringLiteral("QQ"));
    EXPECT_EQ(qq.FieldText(kIdInfoNumber), QStringLiteral("123456"));
    EXPECT_EQ(qq.FieldText(kIdInfoNickname), QStringLiteral("小企鹅"));
    Shot(&qq, QStringLiteral("buddy_info_qq"));
    qq.hide();

    CBuddyInfoDlg msn(theApp());
    Open(msn, QStringLiteral("bob%example.com@msn.vesk"), QStringLiteral("MSN"));
    EXPECT_EQ(msn.FieldText(kIdInfoNumber), QStringLiteral("bob@example.com"));
    // Without a roster name the part before the @ is shown, here with its %, while the number just
    // above has it turned into an @.
    EXPECT_EQ(msn.FieldText(kIdInfoNickname), QStringLiteral("bob%example.com"));
    EXPECT_TRUE(agent.Take().empty());
    // Both dialogs still exist, but they asked nothing and so neither has registered.
    EXPECT_EQ(CBuddyInfoDlg::Registered(), nullptr);
}

TEST_F(BuddyInfo, OwnNumberShowsTheOwnProfileAndItsRefill) {
    // The own profile lives in the shared application object. The dialog shows these values
    // directly, without waiting for an answer from the service.
    CClientApp& app = theApp();
    app.m_own.nick = QStringLiteral("小明");
    app.m_own.gender = QStringLiteral("男");
    app.m_own.age = 27;
    app.m_own.region = QStringLiteral("深圳");
    app.m_own.birthday = QStringLiteral("1980-05-17");
    app.m_own.mood = QStringLiteral("在线");
    CBuddyInfoDlg dlg(theApp());
    Open(dlg, QStringLiteral("10001@vesk"), QStringLiteral("我的好友"));
    // The identifier has a domain and the stored own number has none; they are still taken for the
    // same.
    EXPECT_TRUE(dlg.IsOwnNumber());
    EXPECT_EQ(dlg.FieldText(kIdInfoNumber), QStringLiteral("10001"));
    EXPECT_EQ(dlg.FieldText(kIdInfoNickname), QStringLiteral("小明"));
    EXPECT_EQ(dlg.FieldText(kIdInfoAge), QStringLiteral("27"));
    EXPECT_EQ(dlg.FieldText(kIdInfoMood), QStringLiteral("在线"));
    Shot(&dlg, QStringLiteral("buddy_info_own"));

    // The service's answer for the own number arrives as the own profile.
    app.m_own.mood = QStringLiteral("忙碌中");
    // Changing the application's profile does not touch an open dialog; this call makes it read
    // the values again.
    dlg.OnOwnProfileChanged();
    EXPECT_EQ(dlg.FieldText(kIdInfoMood), QStringLiteral("忙碌中"));

    // The fixture clears just the own number, so the other fields are put back here and do not
    // show up in a later test.
    for (QString* s : {&app.m_own.nick, &app.m_own.gender, &app.m_own.region, &app.m_own.birthday,
                       &app.m_own.mood})
        s->clear();
    app.m_own.age = 0;
}

TEST_F(BuddyInfo, SpaceBarDoesNothingAndReturnCloses) {
    CBuddyInfoDlg dlg(theApp());
    Open(dlg, QStringLiteral("20001@vesk"), QString());
    auto* back = dialogtest::Find<QPushButton>(&dlg, kIdInfoBack);
    ASSERT_TRUE(back);
    // The button for changing a profile stays hidden, as 20001 is not the own number.
    EXPECT_FALSE(dialogtest::Find<QWidget>(&dlg, kIdInfoModify)->isVisible());
    // A focused push button is normally pressed by the space bar. The focus is put here on
    // purpose, so the window would close if the dialog let the key through.
    back->setFocus();
    QTest::keyClick(back, Qt::Key_Space);
    EXPECT_TRUE(dlg.isVisible());
    back->click();
    EXPECT_FALSE(dlg.isVisible());
    // This dialog has nothing to accept, so its way out ends as a rejection.
    EXPECT_EQ(dlg.result(), QDialog::Rejected);
}

} // namespace
