/*
 * Runs the settings window, whose three pages (personal profile, system options, permissions) have
 * all their controls created at once and shown or hidden by m_page. OnInitDialog creates and fills
 * them; SwitchTo then changes page, title, tab pictures and visibility together. OnApply checks
 * and sends the profile only when the personal page is showing, but takes the options of both
 * other pages every time before saving the settings. Labels and some frames are not widgets:
 * paintEvent draws them from the same constants that place the controls, so the two stay aligned.
 */
#include "dialogs/setting_dlg.h"

#include "app/agent_session.h"
#include "app/app_context.h"
#include "app/system_setting.h"
#include "app/text_convert.h"
#include "app/vesk_html_view.h"
#include "chat/transfer.h"
#include "dialogs/dialog_parts.h"
#include "dialogs/portrait_upload.h"
#include "uikit/colorref.h"
#include "uikit/control_ids.h"
#include "uikit/gbk_length.h"
#include "uikit/gbk_validator.h"
#include "uikit/skin_button.h"
#include "uikit/skin_combo_box.h"
#include "uikit/skin_message_box.h"
#include "uikit/small_controls.h"

#include <QDateEdit>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>

namespace {

constexpr int kWidth = 360;
constexpr int kHeight = 330;
// The pages lie right of the tab column.
const QRect kPageArea = Ltrb(66, 36, 350, 292);
constexpr int kLabelLeft = 74;
constexpr int kFieldLeft = 134;
constexpr int kFieldWidth = 96;
constexpr int kFieldHeight = 18;
// Tops of the six personal rows, 24 pixels apart. Controls and painted labels both use them, so
// moving a row here moves both.
constexpr int kRowTop[6] = {60, 84, 108, 132, 156, 180};
const QRect kPortraitView = Ltrb(240, 62, 340, 162);
const QRect kMoodFrame = Ltrb(kFieldLeft, 210, 342, 282);
constexpr std::uint32_t kTextColor = 0x5F1001;
constexpr std::uint32_t kFrameColor = 0xAE9A8F;
constexpr std::uint32_t kPortraitFrameColor = 0xC69B75;

// The frame is two pixels taller than the field height: row 1 starts at y = 84 and is 20 high.
QRect FieldFrame(int row) {
    return QRect(kFieldLeft, kRowTop[row], kFieldWidth, kFieldHeight + 2);
}

// Ties a tab's name, used both as caption and as part of its picture file names, to its control
// and its page.
struct TabSkin {
    const char16_t* name;
    int id;
    int page;
};
// The order matters: CreateControls connects slots 0, 1 and 2 by position to the personal, system
// and permission handlers.
constexpr TabSkin kTabs[3] = {
    {u"个人设置", kIdSettingPersonalTab, kSettingPersonal},
    {u"系统设置", kIdSettingSystemTab, kSettingSystem},
    {u"权限设置", kIdSettingPermissionTab, kSettingPermission},
};

QString TabPicture(const char16_t* name, const char* state) {
    // For "个人设置" and "划过" this gives SkinBmp\个人设置-划过.bmp. Giving arg() both texts at once fills
    // both places in one pass, so a percent sign in the first text could not be taken for a place
    // marker.
    return QStringLiteral("SkinBmp\\%1-%2.bmp")
        .arg(QString::fromUtf16(name), QString::fromUtf8(state));
}

CSkinCheckBox* MakeOption(QWidget* parent, int id, const QString& text, bool checked, int top) {
    auto* box = new CSkinCheckBox(parent);
    box->setObjectName(ControlName(id));
    box->SetStyle(2);
    box->SetShowFocus(false);
    box->SetText(text);
    box->SetChecked(checked);
    // The left edge and size are the same for all options. Two of them may share a top, as those
    // at 70 do, because they belong to different pages.
    box->setGeometry(86, top, 220, 18);
    return box;
}

} // namespace

CSettingDlg::CSettingDlg(IAppContext& context, QWidget* parent)
    : CSkinDialog(parent), m_context(context), m_font(KitFont(14)) {
    setObjectName(QStringLiteral("SettingDlg"));
    SetPaintMode(kPaintBlit);
    setFont(m_font);
}

CSettingDlg::~CSettingDlg() = default;

bool CSettingDlg::OnInitDialog() {
    CSkinDialog::OnInitDialog();
    SetFixedSkinSize(this, QSize(kWidth, kHeight));
    // The page is chosen before the window is initialised; a value other than personal or
    // permission opens the system page.
    if (m_page != kSettingPersonal && m_page != kSettingPermission) m_page = kSettingSystem;
    setWindowTitle(SettingPageTitle(m_page));
    // The controls must exist before they are filled, shown or hidden, and the tabs before
    // SkinTabs dresses them.
    CreateControls();
    FillPersonalPage();
    ShowOwnPortrait();
    ShowPersonalControls(m_page == kSettingPersonal);
    ShowSystemControls(m_page == kSettingSystem);
    ShowPermissionControls(m_page == kSettingPermission);
    SkinTabs();
    if (m_page != kSettingPersonal) {
        // At opening the personal tab shows unpressed when pressed.
        const char16_t* name = kTabs[0].name;
        // This has to follow SkinTabs, which has just given the tab its usual pressed picture. The
        // next SwitchTo calls SkinTabs again and restores that picture.
        SetButtonSkin(m_tabs[0], TabPicture(name, "点击时"), TabPicture(name, "划过"),
                      TabPicture(name, "点击时"), TabPicture(name, "点击后"));
    }
    CentreDialog(this);
    return true;
}

void CSettingDlg::CreateControls() {
    MakeMinimizeButton(this, QPoint(width() - 58, 0));
    // The close button and the cancel button both end in reject(), so nothing is applied or saved.
    connect(MakeCloseButton(this, QPoint(width() - 30, 0)), &QPushButton::clicked, this,
            &QDialog::reject);
    for (int i = 0; i < 3; ++i) {
        m_tabs[i] = new CSkinButton(QString::fromUtf16(kTabs[i].name), this);
        m_tabs[i]->setObjectName(ControlName(kTabs[i].id));
        m_tabs[i]->SetCursor(Qt::PointingHandCursor);
        // The tabs stand 26 pixels apart, at y = 40, 66 and 92.
        m_tabs[i]->move(4, 40 + 26 * i);
    }
    connect(m_tabs[0], &QPushButton::clicked, this, &CSettingDlg::OnPersonalPage);
    connect(m_tabs[1], &QPushButton::clicked, this, &CSettingDlg::OnSystemPage);
    connect(m_tabs[2], &QPushButton::clicked, this, &CSettingDlg::OnPermissionPage);
    connect(MakeTextButton(this, kIdSettingOk, QStringLiteral("确定"), QPoint(216, kHeight - 32)),
            &QPushButton::clicked, this, &CSettingDlg::OnApply);
    connect(
        MakeTextButton(this, kIdSettingCancel, QStringLiteral("取消"), QPoint(286, kHeight - 32)),
        &QPushButton::clicked, this, &QDialog::reject);
    CreatePersonalControls();
    CreateOptionControls();
}

void CSettingDlg::CreatePersonalControls() {
    m_number = MakeFramedEdit(this, kIdSettingNumber, FieldFrame(0));
    m_number->setReadOnly(true);
    m_nickname = MakeFramedEdit(this, kIdSettingNickname, FieldFrame(1));
    // The limit counts GBK bytes, in which a Chinese character takes two. The edit is the
    // validator's parent and deletes it.
    m_nickname->setValidator(new CGbkLengthValidator(kNicknameBytes, m_nickname));

    m_sex = new CSkinComboBox(this);
    m_sex->setObjectName(ControlName(kIdSettingSex));
    m_sex->SetColor(kFrameColor);
    m_sex->addItems({QStringLiteral("男"), QStringLiteral("女")});
    // The text can be edited, so OnApply reads the shown text and leaves judging it to
    // CheckPersonalPage.
    m_sex->SetEditReadOnly(false);
    m_sex->setGeometry(FieldFrame(2));

    m_region = new CSkinComboBox(this);
    m_region->setObjectName(ControlName(kIdSettingRegion));
    m_region->SetColor(kFrameColor);
    m_region->addItems(RegionItems());
    m_region->SetEditReadOnly(true);
    m_region->setGeometry(FieldFrame(3));
    // The region is for display only; OnApply does not read it.
    m_region->setEnabled(false);

    m_birthday = new QDateEdit(this);
    m_birthday->setObjectName(ControlName(kIdSettingBirthday));
    m_birthday->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    m_birthday->setDateRange(QDate(1900, 1, 1), QDate(2099, 12, 31));
    m_birthday->setFont(m_font);
    m_birthday->setGeometry(FieldFrame(4));
    // setDate in FillPersonalPage raises this signal too. m_filling holds those changes back, so
    // m_dateTouched stands for a change by the user alone.
    connect(m_birthday, &QDateEdit::dateChanged, this, [this] {
        if (!m_filling) m_dateTouched = true;
    });

    m_portrait = new CPortraitComboBox(this);
    m_portrait->setObjectName(ControlName(kIdSettingPortrait));
    m_portrait->Init();
    m_portrait->setGeometry(QRect(kFieldLeft, kRowTop[5], kFieldWidth, 22));

    m_mood = new QPlainTextEdit(this);
    m_mood->setObjectName(ControlName(kIdSettingMood));
    m_mood->setFrameShape(QFrame::NoFrame);
    m_mood->setFont(m_font);
    m_mood->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // The edit has no frame of its own and sits one pixel inside kMoodFrame, leaving room for the
    // painted one.
    m_mood->setGeometry(kMoodFrame.adjusted(1, 1, -1, -1));
    // QPlainTextEdit has no length limit or validator, so OnMoodChanged cuts the text after each
    // change.
    connect(m_mood, &QPlainTextEdit::textChanged, this, &CSettingDlg::OnMoodChanged);

    m_upload = MakeTextButton(this, kIdSettingUpload, QStringLiteral("上传头像"), QPoint(0, 0));
    // Centring needs the button's width, so it is first created at (0, 0) and then moved under the
    // portrait.
    m_upload->move(kPortraitView.center().x() - m_upload->width() / 2 + 1,
                   kPortraitView.bottom() + 12);
    connect(m_upload, &QPushButton::clicked, this, &CSettingDlg::OnUploadPortrait);

    m_portraitView = new CVeskHtmlView(this);
    m_portraitView->setObjectName(ControlName(kIdSettingPortraitView));
    m_portraitView->setGeometry(kPortraitView);
    m_portraitView->SetPageMode(CVeskHtmlView::kModeRemote);
    m_portraitView->SetOwnPortrait(true);
}

void CSettingDlg::CreateOptionControls() {
    const SystemSetting& s = m_context.Settings();
    m_autoStart = MakeOption(this, kIdSettingAutoStart, QStringLiteral("开机自动运行"),
                             s.bAutoStart != 0, 70);
    m_onTop =
        MakeOption(this, kIdSettingOnTop, QStringLiteral("总在最上面"), s.bAlwaysOnTop != 0, 96);
    // Slot 1307 between the two has no control.
    m_msgSound =
        MakeOption(this, kIdSettingMsgSound, QStringLiteral("新消息提示音"), s.bMsgSound != 0, 122);
    m_onlineSound = MakeOption(this, kIdSettingOnlineSound, QStringLiteral("好友上线提示音"),
                               s.bOnlineSound != 0, 148);
    m_refuseStranger = MakeOption(this, kIdSettingRefuseStranger,
                                  QStringLiteral("拒绝陌生人的消息"), s.bRefuseStranger != 0, 70);
    m_addPolicy = new CSkinRadioGroup(this);
    m_addPolicy->setObjectName(ControlName(kIdSettingAddPolicy));
    // The stored policy is turned into a row number. A policy without a row gives a negative
    // index, which must not reach at().
    const int selected = AddPolicyIndex(s.nAddPolicy);
    m_addPolicy->SetValue(selected >= 0 ? AddPolicyTexts().at(selected) : QString());
    for (int row = 0; row < 3; ++row)
        m_addPolicy->AddItem(AddPolicyTexts().at(row), 0, row);
    m_addPolicy->setGeometry(86, 100, 240, 60);
}

void CSettingDlg::FillPersonalPage() {
    const OwnProfile& own = m_context.Own();
    // Everything up to the reset of m_filling counts as a change by the program, not by the user.
    m_filling = true;
    m_number->setText(own.jid);
    m_nickname->setText(CutToGbkBytes(own.nick, kNicknameBytes));
    const int portrait = m_portrait->findData(own.portrait);
    // A portrait number missing from the list falls back to the first entry.
    m_portrait->setCurrentIndex(portrait >= 0 ? portrait : 0);
    // Any gender text other than "女", an empty one included, shows as "男".
    m_sex->setCurrentIndex(own.gender == QStringLiteral("女") ? 1 : 0);
    // The shown text is set as well, so that nothing typed earlier stays behind after a refill.
    m_sex->setEditText(m_sex->itemText(m_sex->currentIndex()));
    const int region = m_region->findText(own.region);
    m_region->setCurrentIndex(region);
    // A region the list does not know is shown as it is.
    if (region < 0) m_region->setEditText(own.region);
    m_region->setEnabled(false);
    // Cut before it is set, so OnMoodChanged finds nothing left to shorten.
    m_mood->setPlainText(CutToGbkBytes(own.mood, kMoodBytes));
    const QDate birthday(own.birthYear, own.birthMonth, own.birthDay);
    // An unknown birthday shows as 2000-01-01. That date alone does not tell whether it is real,
    // so OnApply also passes on birthdayKnown and dateTouched.
    m_birthday->setDate(birthday.isValid() ? birthday : QDate(2000, 1, 1));
    // The refill has just discarded any earlier edit of the date, so its mark goes too.
    m_dateTouched = false;
    m_filling = false;
}

void CSettingDlg::ShowOwnPortrait() {
    const OwnProfile& own = m_context.Own();
    // A portrait file on this computer comes first; the session is asked for an address only
    // without one.
    if (!own.portraitPath.isEmpty()) {
        // Mode and path are set before the page is opened, replacing the remote mode chosen when
        // the view was created.
        m_portraitView->SetPageMode(CVeskHtmlView::kModeLocal);
        m_portraitView->SetPicturePath(own.portraitPath);
        m_portraitView->NavigateResource(kPortraitPageId);
        return;
    }
    std::string id = own.jid.toStdString();
    // The domain is added to the string in place, so it works on a copy and the profile keeps its
    // number as it is.
    AppendJidDomain(id);
    const QString address = m_context.Session().PortraitUrl(id);
    if (!address.isEmpty()) m_portraitView->Navigate2(address);
}

void CSettingDlg::OnMoodChanged() {
    const QString text = m_mood->toPlainText();
    if (GbkByteLength(text) <= kMoodBytes) return;
    // Typing or pasting past the limit keeps what fits.
    const QSignalBlocker block(m_mood);
    // With the signals blocked, this change does not call OnMoodChanged again. setPlainText puts
    // the cursor at the start, so it is moved to the end for typing to go on.
    m_mood->setPlainText(CutToGbkBytes(text, kMoodBytes));
    m_mood->moveCursor(QTextCursor::End);
}

void CSettingDlg::SkinTabs() {
    for (int i = 0; i < 3; ++i) {
        const char16_t* name = kTabs[i].name;
        // The current page's tab gets one picture for all four states, so hovering or pressing
        // does not change its look.
        if (kTabs[i].page == m_page) {
            const QString chosen = TabPicture(name, "点击后");
            SetButtonSkin(m_tabs[i], chosen, chosen, chosen, chosen);
        } else {
            SetButtonSkin(m_tabs[i], TabPicture(name, "点击时"), TabPicture(name, "划过"),
                          TabPicture(name, "点击后"), TabPicture(name, "点击后"));
        }
    }
}

void CSettingDlg::SwitchTo(int page) {
    if (page != m_page) m_leftOpeningPage = true;
    // Set before SkinTabs and update(), as both the tab pictures and paintEvent go by m_page.
    m_page = page;
    setWindowTitle(SettingPageTitle(page));
    SkinTabs();
    ShowPersonalControls(page == kSettingPersonal);
    ShowSystemControls(page == kSettingSystem);
    ShowPermissionControls(page == kSettingPermission);
    if (page == kSettingPersonal) {
        // Unsaved edits of the personal page are dropped.
        FillPersonalPage();
        // The focus is set last, when the nickname field is visible and filled.
        m_nickname->setFocus();
    }
    // The title, labels and frames are painted, not widgets, so the window must be redrawn for the
    // new page.
    update();
}

void CSettingDlg::OnPersonalPage() {
    // Pressing the tab of the page already showing must do nothing, because SwitchTo would refill
    // it and lose unsaved edits.
    if (m_page != kSettingPersonal) SwitchTo(kSettingPersonal);
}

void CSettingDlg::OnSystemPage() {
    if (m_page != kSettingSystem) SwitchTo(kSettingSystem);
}

void CSettingDlg::OnPermissionPage() {
    // No test is needed here: switching to this page again refills nothing and changes no option.
    SwitchTo(kSettingPermission);
}

void CSettingDlg::ShowPersonalControls(bool show) {
    // A control of the personal page must be in this list, or it would stay visible on the other
    // pages.
    for (QWidget* w :
         std::initializer_list<QWidget*>{m_number, m_nickname, m_sex, m_region, m_birthday, m_mood,
                                         m_portrait, m_upload, m_portraitView})
        w->setVisible(show);
}

void CSettingDlg::ShowSystemControls(bool show) {
    for (QWidget* w : {m_autoStart, m_onTop, m_msgSound, m_onlineSound})
        w->setVisible(show);
}

void CSettingDlg::ShowPermissionControls(bool show) {
    m_refuseStranger->setVisible(show);
    m_addPolicy->setVisible(show);
}

void CSettingDlg::OnApply() {
    // Personal edits count only while their page is showing. Returning to the page refills it, so
    // edits left behind by switching tabs are never sent.
    if (m_page == kSettingPersonal) {
        const OwnProfile& own = m_context.Own();
        PersonalInput in;
        in.nickname = m_nickname->text();
        in.sex = m_sex->currentText();
        in.mood = m_mood->toPlainText();
        in.portrait = m_portrait->GetSelectedData();
        in.date = m_birthday->date();
        in.dateTouched = m_dateTouched;
        // These values let the check tell a date the user picked from the placeholder: with no
        // known birthday and the field untouched, in.date is 2000-01-01, dateTouched false and
        // birthdayKnown false.
        in.storedBirthday = own.birthday;
        in.birthdayKnown = QDate(own.birthYear, own.birthMonth, own.birthDay).isValid();
        const PersonalCheck check = CheckPersonalPage(in);
        // A refusal returns before any option is read or saved, and the window stays open for
        // correction.
        if (!check.refusal.isEmpty()) {
            m_context.MessageBox(check.refusal, kMbOk | kMbIconExclamation);
            return;
        }
        const VcardArguments& v = check.vcard;
        m_context.Session().SetOwnProfile({v.nickname.toStdString(), v.sex.toStdString(),
                                           v.birthday.toStdString(), v.mood.toStdString(), v.icon});
    }

    // The options are read whichever page is showing; hidden controls keep their state, so changes
    // on both option pages are applied together.
    OptionInput options;
    options.autoStart = m_autoStart->IsChecked();
    options.alwaysOnTop = m_onTop->IsChecked();
    options.msgSound = m_msgSound->IsChecked();
    options.onlineSound = m_onlineSound->IsChecked();
    options.refuseStranger = m_refuseStranger->IsChecked();
    options.addPolicyIndex = m_addPolicy->SelectedIndex();
    // The new values go straight into the context's settings, which WriteSettings then saves. The
    // result of ApplyOptions decides whether the automatic start has to be applied as well.
    if (ApplyOptions(options, &m_context.Settings())) m_context.ApplyAutoStart();

    // A failed write keeps the window open and skips SaveLoginState; the window is accepted only
    // after a successful one.
    if (!m_context.WriteSettings()) {
        m_context.MessageBox(QStringLiteral("对不起，保存系统设置失败"),
                             kMbOk | kMbIconExclamation);
        return;
    }
    m_context.SaveLoginState();
    accept();
}

void CSettingDlg::OnUploadPortrait() {
    // Nothing to choose while a file or another portrait is on its way.
    if (CTransferCenter::Instance().Busy() || PortraitUploadRuns()) return;
    QFileDialog dialog(this);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setNameFilter(QStringLiteral("图片 (*.jpg *.gif *.jpeg *.png)"));
    // Cancelling, or accepting without a file, ends here without a message.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
    UploadPortraitFile(dialog.selectedFiles().constFirst());
}

void CSettingDlg::UploadPortraitFile(const QString& path) {
    // Tested again because a transfer may have started while the file dialog was open and events
    // kept running.
    if (CTransferCenter::Instance().Busy() || path.isEmpty()) return;
    // The size is checked before the upload starts, so a file that is too large is never sent.
    if (PortraitTooLarge(QFileInfo(path).size())) {
        m_context.MessageBox(QStringLiteral("请选择小于100k的头像！"), kMbOk | kMbIconInformation);
        return;
    }
    StartPortraitUpload(m_context, path);
}

void CSettingDlg::PaintPageFrame(QPainter& p) {
    p.setPen(ColorRef(kFrameColor));
    const QRect r = kPageArea;
    // The sides start ten pixels below the area's top, at y = 46, the middle of the 20-pixel title
    // band that begins at 36. The top edge is left undrawn for the title.
    const int top = r.top() + 10;
    p.drawLine(r.left(), top, r.left(), r.bottom());
    p.drawLine(r.left(), r.bottom(), r.right(), r.bottom());
    p.drawLine(r.right(), top, r.right(), r.bottom());
}

void CSettingDlg::PaintPersonalPage(QPainter& p) {
    p.setPen(ColorRef(kTextColor));
    const QString labels[6] = {QStringLiteral("用户号码"),     QStringLiteral("用户昵称"),
                               QStringLiteral("性        别"), QStringLiteral("地        区"),
                               QStringLiteral("出        生"), QStringLiteral("头        像")};
    for (int i = 0; i < 6; ++i)
        p.drawText(QRect(kLabelLeft, kRowTop[i] + 1, kFieldLeft - kLabelLeft - 2, kFieldHeight),
                   Qt::AlignLeft | Qt::AlignVCenter, labels[i]);
    p.drawText(QRect(kLabelLeft, kMoodFrame.top() + 1, kFieldLeft - kLabelLeft - 2, kFieldHeight),
               Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("心情短语"));
    // These rectangles are the ones the number, nickname and mood controls were placed by. The
    // portrait's frame stands six pixels outside its view.
    DrawFrame(p, FieldFrame(0), kFrameColor);
    DrawFrame(p, FieldFrame(1), kFrameColor);
    DrawFrame(p, kMoodFrame, kFrameColor);
    DrawFrame(p, kPortraitView.adjusted(-6, -6, 6, 6), kPortraitFrameColor);
}

void CSettingDlg::paintEvent(QPaintEvent* event) {
    // The base paints first, so that the title, frame and labels lie on top of it.
    CSkinDialog::paintEvent(event);
    QPainter p(this);
    p.setFont(m_font);
    // The page title sits in the open top of the page frame.
    p.setPen(ColorRef(kTextColor));
    p.drawText(QRect(kPageArea.left(), kPageArea.top(), kPageArea.width(), 20), Qt::AlignCenter,
               SettingPageTitle(m_page));
    PaintPageFrame(p);
    // The labels belong to hidden controls on the other pages, so they are drawn for the personal
    // page only.
    if (m_page == kSettingPersonal) PaintPersonalPage(p);
    // Two lines side by side, at x = 58 and 59, divide the tab column from the page area that
    // begins at 66.
    p.setPen(ColorRef(0xFFE2C8));
    p.drawLine(58, 40, 58, height() - 10);
    p.setPen(Qt::white);
    p.drawLine(59, 40, 59, height() - 10);
}
