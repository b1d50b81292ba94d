#include "dialogs/buddy_info_dlg.h"

#include "app/agent_session.h"
#include "app/app_context.h"
#include "app/bridge_payloads.h"
#include "dialogs/buddy_info_rules.h"
#include "dialogs/dialog_parts.h"
#include "dialogs/identifiers.h"
#include "uikit/colorref.h"
#include "uikit/control_ids.h"
#include "uikit/skin_button.h"

#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QTextDocument>

namespace {

constexpr QSize kSize(282, 246);
constexpr std::uint32_t kTextColor = 0xAE9A8F;
constexpr std::uint32_t kBackground = 0xFFF7F0;
// The first six tops pair by index with kFieldIds and the seventh is the mood box's. paintEvent
// uses the same tops for ProfileLabels, so the order of all three must agree.
constexpr int kRowTops[] = {55, 74, 93, 112, 131, 150, 169};
constexpr int kFieldIds[] = {kIdInfoNickname, kIdInfoNumber, kIdInfoSex,
                             kIdInfoAge,      kIdInfoRegion, kIdInfoBirthday};
// A wrong answer is answered by asking again, a few times at most.
constexpr int kMaxResends = 3;

// A QPointer turns null when the dialog is destroyed, so Registered() does not return a dangling
// pointer after the window is gone.
QPointer<CBuddyInfoDlg> g_profileDlg;

void Colour(QWidget* w) {
    QPalette pal = w->palette();
    pal.setColor(QPalette::Text, ColorRef(kTextColor));
    pal.setColor(QPalette::Base, ColorRef(kBackground));
    pal.setColor(QPalette::Window, ColorRef(kBackground));
    w->setPalette(pal);
    w->setFont(KitFont(14));
}

} // namespace

CBuddyInfoDlg::CBuddyInfoDlg(IAppContext& context, QWidget* parent)
    : CSkinDialog(parent), m_context(context) {
    SetPaintMode(kPaintBlit);
    setWindowTitle(QStringLiteral("查看资料"));
    for (int id : kFieldIds) {
        auto* edit = new QLineEdit(this);
        edit->setObjectName(ControlName(id));
        edit->setReadOnly(true);
        edit->setFrame(false);
        Colour(edit);
    }
    m_mood = new QPlainTextEdit(this);
    m_mood->setObjectName(ControlName(kIdInfoMood));
    m_mood->setReadOnly(true);
    m_mood->setFrameShape(QFrame::NoFrame);
    m_mood->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_mood->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_mood->document()->setDocumentMargin(0);
    Colour(m_mood);
}

CBuddyInfoDlg::~CBuddyInfoDlg() = default;

CBuddyInfoDlg* CBuddyInfoDlg::Registered() {
    return g_profileDlg.data();
}

QLineEdit* CBuddyInfoDlg::Field(int id) const {
    return findChild<QLineEdit*>(ControlName(id));
}

QString CBuddyInfoDlg::FieldText(int id) const {
    // The mood box is no QLineEdit, so Field() would not find it.
    if (id == kIdInfoMood) return m_mood->toPlainText();
    QLineEdit* edit = Field(id);
    return edit ? edit->text() : QString();
}

bool CBuddyInfoDlg::IsOwnNumber() const {
    const QString own = m_context.Own().jid;
    return !own.isEmpty() && JidDomainType(m_buddyId) == kJidKindVesk &&
           StripJidDomain(m_buddyId) == own;
}

bool CBuddyInfoDlg::OnInitDialog() {
    SetFixedSkinSize(this, kSize);
    CSkinDialog::OnInitDialog();
    LayoutControls();
    RequestProfile();
    // Shows the own data at once; the answer to the request just sent overwrites these fields when
    // it arrives.
    if (IsOwnNumber()) FillOwnProfile();
    return true;
}

void CBuddyInfoDlg::LayoutControls() {
    const int w = width();
    const int h = height();
    for (std::size_t i = 0; i < std::size(kFieldIds); ++i)
        Field(kFieldIds[i])->setGeometry(93, kRowTops[i], 143, 13);
    // With kSize this spans x 93 to 238 and y 169 to 219.
    m_mood->setGeometry(QRect(QPoint(93, kRowTops[6]), QPoint(w - 44, h - 27)));

    // The template's minimise, maximise and modify buttons are not used here.
    for (int id : {kIdMinimizeButton, kIdMaximizeButton}) {
        CSkinButton* b = MakeCaptionButton(this, id, QStringLiteral("SkinBmp\\titlemin_normal.bmp"),
                                           QStringLiteral("SkinBmp\\titlemin_on.bmp"),
                                           QStringLiteral("SkinBmp\\titlemin_down.bmp"), {0, 0});
        b->hide();
    }
    CSkinButton* close =
        MakeCaptionButton(this, kIdCloseButton, QStringLiteral("SkinBmp\\close_normal.bmp"),
                          QStringLiteral("SkinBmp\\close_on.bmp"),
                          QStringLiteral("SkinBmp\\close_down.bmp"), {w - 30, 0});
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    MakeTextButton(this, kIdInfoModify, QStringLiteral("修改"), {0, 0})->hide();
    CSkinButton* back = MakeTextButton(this, kIdInfoBack, QStringLiteral("返回"), {0, 0});
    // The button is created first because its width is needed here: its middle is put at about w -
    // 65, which is 217, however wide it turns out.
    back->move(w - 65 - back->width() / 2, h - 28);
    connect(back, &QPushButton::clicked, this, &QDialog::reject);
    SwallowSpaceBar(this);
}

void CBuddyInfoDlg::RequestProfile() {
    const ProfileTarget target = ProfileTargetOf(m_buddyId);
    if (m_buddyId.isEmpty()) return;
    if (target.ask) {
        g_profileDlg = this;
        m_requestId = target.requestId;
        m_waiting = true;
        SendRequest();
        return;
    }
    // A gateway buddy: his number and roster name, nothing is asked.
    Field(kIdInfoNumber)->setText(target.number);
    const QString rosterName = m_context.Session().LookupName(m_buddyId.toStdString());
    Field(kIdInfoNickname)->setText(GatewayNickname(m_buddyId, rosterName));
}

void CBuddyInfoDlg::SendRequest() {
    m_context.Session().RequestProfile(m_requestId.toStdString());
}

int CBuddyInfoDlg::OnProfileResult(const BuddyProfilePayload* profile) {
    if (!profile) return -1;
    if (!IsAnswerFor(m_requestId, QString::fromStdString(profile->jid))) {
        // A late answer for somebody else took the library's one answer.
        if (m_waiting && m_resends++ < kMaxResends) SendRequest();
        return 0;
    }
    // From here on a stray answer causes no new request, but another matching one still refreshes
    // the fields.
    m_waiting = false;
    Field(kIdInfoNumber)->setText(StripJidDomain(QString::fromStdString(profile->jid)));
    Field(kIdInfoNickname)->setText(profile->nickname);
    Field(kIdInfoSex)->setText(profile->sex);
    Field(kIdInfoAge)->setText(QString::number(profile->age));
    Field(kIdInfoRegion)->setText(profile->region);
    Field(kIdInfoBirthday)->setText(profile->birthday);
    // Without a mood in the answer the box keeps its text, which for the own number is the one
    // FillOwnProfile put there.
    if (profile->hasMood) m_mood->setPlainText(profile->mood);
    return 0;
}

void CBuddyInfoDlg::FillOwnProfile() {
    const OwnProfile& own = m_context.Own();
    Field(kIdInfoNumber)->setText(own.jid);
    Field(kIdInfoNickname)->setText(own.nick);
    Field(kIdInfoSex)->setText(own.gender);
    Field(kIdInfoAge)->setText(QString::number(own.age));
    Field(kIdInfoRegion)->setText(own.region);
    Field(kIdInfoBirthday)->setText(own.birthday);
    m_mood->setPlainText(own.mood);
}

void CBuddyInfoDlg::OnOwnProfileChanged() {
    if (IsOwnNumber()) FillOwnProfile();
}

void CBuddyInfoDlg::paintEvent(QPaintEvent* event) {
    CSkinDialog::paintEvent(event);
    QPainter p(this);
    p.setFont(KitFont(14));
    p.setPen(ColorRef(kTextColor));
    // drawText at a point takes the baseline, so adding the ascent puts the top of the text at y
    // 35.
    p.drawText(QPoint(120, 35 + p.fontMetrics().ascent()), QStringLiteral("查看资料"));
    const QStringList labels = ProfileLabels(m_groupName);
    for (int i = 0; i < labels.size(); ++i)
        p.drawText(QRect(0, kRowTops[i], 90, 15), Qt::AlignRight | Qt::AlignVCenter, labels[i]);
    DrawOpenFrame(p, size(), kTextColor);
}
