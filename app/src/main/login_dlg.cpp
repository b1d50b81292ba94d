#include "main/login_dlg.h"

#include "app/client_app.h"
#include "app/proxy_setting_dlg.h"
#include "main/login_rules.h"
#include "main/main_dlg.h"
#include "uikit/bitmap_file.h"
#include "uikit/colorref.h"
#include "uikit/control_ids.h"
#include "uikit/skin_button.h"
#include "uikit/skin_combo_box.h"
#include "uikit/skin_message_box.h"
#include "uikit/small_controls.h"

#include <QDesktopServices>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QScreen>
#include <QUrl>

using namespace loginrules;

namespace {

constexpr int kWidth = 262;
constexpr int kHeight = 607;
constexpr int kDragBand = 28;

// Built from two corner points that both lie inside: the password frame, 28 to 177 by 265 to 284,
// is 150 by 20 pixels, the same size as the account combo.
const QRect kNumberLabel(QPoint(28, 200), QPoint(181, 215));
const QRect kPasswordLabel(QPoint(28, 245), QPoint(91, 264));
const QRect kPasswordFrame(QPoint(28, 265), QPoint(177, 284));

QFont DialogFont() {
    QFont f(QStringLiteral("Arial"));
    f.setPixelSize(15);
    f.setWeight(QFont::Normal);
    return f;
}

// The normal picture also fills the fourth slot. Without a focus policy a click on a button leaves
// the keyboard focus, and so m_focus, where it was.
CSkinButton* MakeButton(QWidget* parent, int id, const QString& caption, const QString& normal,
                        const QString& hover, const QString& pressed) {
    auto* b = new CSkinButton(caption, parent);
    b->setObjectName(ControlName(id));
    SetButtonSkin(b, normal, hover, pressed, normal);
    b->setFocusPolicy(Qt::NoFocus);
    return b;
}

} // namespace

CLoginDlg::CLoginDlg(QWidget* parent) : CSkinDialog(parent) {
    setWindowTitle(QStringLiteral("Talvex"));
    m_background = LoadBitmapFile(QStringLiteral("SkinBmp\\login_bk.bmp"));
    SetActiveFrame(m_background);
    SetUnfocusedFrame(m_background);
    SetPaintMode(kPaintBlit);
    setFixedSize(kWidth, kHeight);
    ApplyFrameRegion();
    BuildControls();
    FillAccountCombo();
    // The application's own login dialog keeps the account when the login
    // state is saved; a dialog it let go of does not.
    CClientApp& app = theApp();
    connect(&app, &CClientApp::LoginStateSaving, this, [this, &app] {
        if (app.m_pLoginDlg.get() == this) RememberAccount();
    });
}

CLoginDlg::~CLoginDlg() = default;

void CLoginDlg::BuildControls() {
    const int w = kWidth;
    m_account = new CSkinComboBox(this);
    m_account->setObjectName(ControlName(kIdAccountCombo));
    m_account->setEditable(true);
    m_account->setInsertPolicy(QComboBox::NoInsert);
    m_account->setGeometry(28, 220, 150, 20);
    m_account->lineEdit()->setMaxLength(127);
    m_account->lineEdit()->installEventFilter(this);
    connect(m_account->lineEdit(), &QLineEdit::textEdited, this, &CLoginDlg::OnAccountEdited);
    connect(m_account, qOverload<int>(&QComboBox::activated), this, &CLoginDlg::OnSelectAccount);

    // The edit fills the white frame less a one-pixel border and masks what
    // is typed.
    m_password = new QLineEdit(this);
    m_password->setObjectName(ControlName(kIdPasswordEdit));
    m_password->setEchoMode(QLineEdit::Password);
    m_password->setFrame(false);
    m_password->setMaxLength(63);
    m_password->setGeometry(kPasswordFrame.adjusted(1, 1, -1, -1));
    // Return in the edit reaches the dialog's key handler, which logs in:
    // one key press, one login.
    m_password->installEventFilter(this);

    m_recovery = MakeButton(this, kIdPasswordRecovery, QStringLiteral("找回密码"),
                            QStringLiteral("SkinBmp\\pwdback_normal.bmp"),
                            QStringLiteral("SkinBmp\\pwdback_on.bmp"),
                            QStringLiteral("SkinBmp\\pwdback_down.bmp"));
    m_recovery->move(kPasswordFrame.right() + 3, kPasswordFrame.top());
    m_recovery->setCursor(Qt::PointingHandCursor);

    struct Box {
        CSkinCheckBox** box;
        int id;
        const char16_t* text;
        int top;
    } boxes[] = {{&m_remember, kIdRememberBox, u"记住密码", 302},
                 {&m_autoLogin, kIdAutoLoginBox, u"自动登录", 327},
                 {&m_invisible, kIdInvisibleBox, u"隐身登录", 352}};
    for (const Box& b : boxes) {
        auto* box = new CSkinCheckBox(this);
        box->setObjectName(ControlName(b.id));
        box->SetText(QString::fromUtf16(b.text));
        box->SetStyle(1); // white on the blue of the background
        // Tall enough for the label's line, its box where the layout has it.
        box->setGeometry(26, b.top - 1, 80, 18);
        *b.box = box;
    }
    m_autoLogin->SetNotify(true);
    connect(m_autoLogin, &CSkinCheckBox::Toggled, this, &CLoginDlg::OnCheckToggled);

    m_login = MakeButton(
        this, kIdLoginButton, QStringLiteral("登录"), QStringLiteral("SkinBmp\\login_normal.bmp"),
        QStringLiteral("SkinBmp\\login_on.bmp"), QStringLiteral("SkinBmp\\login_down.bmp"));
    m_login->move(80, 410);
    connect(m_login, &QPushButton::clicked, this, &CLoginDlg::OnLogin);

    m_register = MakeButton(this, kIdRegisterButton, QStringLiteral("注册"),
                            QStringLiteral("SkinBmp\\register_normal.bmp"),
                            QStringLiteral("SkinBmp\\register_on.bmp"),
                            QStringLiteral("SkinBmp\\register_down.bmp"));
    m_register->move(183, 221);
    m_register->setCursor(Qt::PointingHandCursor);
    connect(m_register, &QPushButton::clicked, this,
            [] { QDesktopServices::openUrl(QUrl(theApp().m_service.registerUrl)); });
    connect(m_recovery, &QPushButton::clicked, this,
            [] { QDesktopServices::openUrl(QUrl(theApp().m_service.passwordUrl)); });

    m_proxy = MakeButton(this, kIdProxyButton, QStringLiteral("网络设置"),
                         QStringLiteral("SkinBmp\\net_set_normal.bmp"),
                         QStringLiteral("SkinBmp\\net_set_normal.bmp"),
                         QStringLiteral("SkinBmp\\net_set_normal.bmp"));
    m_proxy->setGeometry(110, 470, 48, 13);
    m_proxy->setCursor(Qt::PointingHandCursor);
    connect(m_proxy, &QPushButton::clicked, this, &CLoginDlg::OnProxySettings);

    m_close = MakeButton(this, kIdCloseButton, QStringLiteral("关闭"),
                         QStringLiteral("SkinBmp\\主界面关闭-正常.bmp"),
                         QStringLiteral("SkinBmp\\主界面关闭-划过.bmp"),
                         QStringLiteral("SkinBmp\\主界面关闭-点击.bmp"));
    m_close->move(w - 33, 0);
    connect(m_close, &QPushButton::clicked, this, [this] {
        if (m_mainWnd) m_mainWnd->CloseApp();
    });
    m_minimize = MakeButton(this, kIdMinimizeButton, QStringLiteral("最小化"),
                            QStringLiteral("SkinBmp\\主界面最小化-正常.bmp"),
                            QStringLiteral("SkinBmp\\主界面最小化-划过.bmp"),
                            QStringLiteral("SkinBmp\\主界面最小化-点击.bmp"));
    m_minimize->move(w - 73, 0);
    connect(m_minimize, &QPushButton::clicked, this, [this] { showMinimized(); });
    m_built = true;
}

bool CLoginDlg::OnInitDialog() {
    CSkinDialog::OnInitDialog();
    if (const QScreen* screen = this->screen()) {
        QRect r = rect();
        r.moveCenter(screen->availableGeometry().center());
        move(r.topLeft());
    }
    // An empty account field gets the focus first, otherwise the password edit. FillAccountCombo
    // only recorded this index; here the focus really moves.
    MoveFocusTo(AccountText().isEmpty() ? 1 : 2);
    return true;
}

void CLoginDlg::FillAccountCombo() {
    const auto& accounts = theApp().m_accountList;
    m_account->clear();
    for (const AccountRecord& r : accounts)
        m_account->addItem(NumberOf(r));
    if (!accounts.empty()) {
        m_account->setCurrentIndex(0);
        // The activated signal comes only from a user's choice, not from setCurrentIndex, so the
        // handler is called directly to load the first account's password and boxes.
        OnSelectAccount(0);
    }
    m_focus = AccountText().isEmpty() ? 1 : 2;
}

void CLoginDlg::OnSelectAccount(int index) {
    if (index < 0 || index >= m_account->count()) return;
    // The record is looked up by number, not by row, because ShowDispatchedNumber can rewrite the
    // first row. A number without a record leaves the password and boxes unchanged.
    const QString number = m_account->itemText(index);
    for (const AccountRecord& r : theApp().m_accountList) {
        if (NumberOf(r) != number) continue;
        m_password->setText(PasswordOf(r));
        m_remember->SetChecked(r.rememberPassword != 0);
        m_autoLogin->SetChecked(r.autoLogin != 0);
        m_invisible->SetChecked(r.invisibleLogin != 0);
        // Auto login keeps the password: the remember box cannot be unticked.
        m_remember->setEnabled(r.autoLogin == 0);
        break;
    }
    update();
}

// Strips non-digits as the user types or pastes. The setText below emits no textEdited, so this
// does not call itself.
void CLoginDlg::OnAccountEdited(const QString& text) {
    const QString digits = DigitsOnly(text);
    if (digits == text) return;
    QLineEdit* edit = m_account->lineEdit();
    // The cursor moves back by the number of characters removed before it. Typing "a" after the 2
    // of "123" gives "12a3" with the cursor at 3; "12a" loses one character, so the cursor lands
    // at 2.
    const int cursor =
        edit->cursorPosition() - int(text.left(edit->cursorPosition()).size() -
                                     DigitsOnly(text.left(edit->cursorPosition())).size());
    edit->setText(digits);
    edit->setCursorPosition(std::max(0, cursor));
}

void CLoginDlg::OnCheckToggled() {
    if (m_autoLogin->IsChecked()) {
        m_remember->SetChecked(true);
        m_remember->setEnabled(false);
    } else {
        // Unticking auto login only frees the remember box; it stays ticked until the user changes
        // it.
        m_remember->setEnabled(true);
    }
}

QString CLoginDlg::AccountText() const {
    return m_account->currentText();
}
QString CLoginDlg::PasswordText() const {
    return m_password->text();
}
void CLoginDlg::SetPassword(const QString& password) {
    m_password->setText(password);
}
bool CLoginDlg::RememberChecked() const {
    return m_remember->IsChecked();
}
bool CLoginDlg::AutoLoginChecked() const {
    return m_autoLogin->IsChecked();
}
bool CLoginDlg::InvisibleChecked() const {
    return m_invisible->IsChecked();
}

void CLoginDlg::SetStatusText(const QString& text) {
    m_statusText = text;
    update();
}

// Shows a number in the first row, cut at "@vesk", so "1001@vesk" appears as 1001. An existing
// first row is overwritten in the combo only; the account list is not touched.
void CLoginDlg::ShowDispatchedNumber(const QString& number) {
    QString shown = number;
    const int at = shown.indexOf(QStringLiteral("@vesk"));
    if (at >= 0) shown.truncate(at);
    if (m_account->count() == 0)
        m_account->addItem(shown);
    else
        m_account->setItemText(0, shown);
    m_account->setCurrentIndex(0);
    // Set separately, because selecting a row that is already current would leave typed text in
    // the edit.
    m_account->setEditText(shown);
}

void CLoginDlg::OnLogin() {
    if (!m_mainWnd) return;
    CClientApp& app = theApp();
    // While a login runs nothing may change its connection set-up.
    if (m_mainWnd->LoginRunning()) return;
    const QString number = AccountText();
    const QString password = PasswordText();
    app.InitServerAddress();
    const InputCheck check = CheckInput(number, password);
    if (check != InputCheck::Ok) {
        if (check != InputCheck::NoPassword) m_mainWnd->HideMainWindow();
        app.DoMessageBox(InputCheckText(check), kMbOk | kMbIconExclamation);
        return;
    }
    SetStatusText(QStringLiteral("正在登录,请稍等......"));
    m_mainWnd->StartLogin(number, password, InvisibleChecked(), false);
}

// Stores what the controls hold at the time of the call, not what was passed to StartLogin.
void CLoginDlg::RememberAccount() {
    CClientApp& app = theApp();
    const QString number = AccountText();
    const QString password = PasswordText();
    const AccountRecord record = MakeAccountRecord(number, password, RememberChecked(),
                                                   AutoLoginChecked(), InvisibleChecked());
    // The qualifier is needed: inside this class the bare name would find this method and hide the
    // function of the namespace.
    loginrules::RememberAccount(app.m_accountList, record);
    // Kept for the session whether or not the remember box is ticked. 63 is also the maximum
    // length of the password edit.
    app.m_curPassword = password.left(63);
}

void CLoginDlg::OnProxySettings() {
    // Made once, this dialog its parent; shown centred over it.
    if (!m_proxyPage) m_proxyPage = new CProxySettingDlg(this);
    QRect r = m_proxyPage->frameGeometry();
    r.moveCenter(frameGeometry().center());
    m_proxyPage->move(r.topLeft());
    m_proxyPage->show();
    m_proxyPage->raise();
    m_proxyPage->activateWindow();
}

// Makes index the current stop, marks the matching box and clears the marks of the others. The
// index must be 1 to 5: the default case takes boxes[index - 3], so 4 gives the auto login box and
// any other value would fall outside the array.
void CLoginDlg::MoveFocusTo(int index) {
    m_focus = index;
    CSkinCheckBox* boxes[] = {m_remember, m_autoLogin, m_invisible};
    for (int i = 0; i < 3; ++i) {
        boxes[i]->SetFocused(index == i + 3);
        boxes[i]->SetShowFocus(index == i + 3);
    }
    switch (index) {
    case 1:
        m_account->setFocus();
        break;
    case 2:
        m_password->setFocus();
        break;
    default:
        boxes[index - 3]->setFocus();
        break;
    }
}

bool CLoginDlg::focusNextPrevChild(bool) {
    // Tab walks account, password, the three boxes and back to the account.
    MoveFocusTo(NextFocus(m_focus));
    // Returning true keeps Qt from applying its own tab order. The direction is not used, so a
    // backward step also goes to the next stop.
    return true;
}

bool CLoginDlg::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::FocusIn) {
        if (watched == m_password)
            MoveFocusTo(2);
        else if (watched == m_account->lineEdit())
            m_focus = 1;
    }
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Tab) {
            // Tab is taken before the edit sees it; consuming it keeps focusNextPrevChild from
            // advancing a second time for the same key.
            MoveFocusTo(NextFocus(m_focus));
            return true;
        }
        if (watched == m_account->lineEdit() &&
            (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)) {
            OnLogin();
            return true;
        }
    }
    return CSkinDialog::eventFilter(watched, event);
}

void CLoginDlg::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
    // Passed on, Escape would make QDialog reject and hide the window.
    case Qt::Key_Escape:
    case Qt::Key_Space:
        event->accept(); // swallowed: neither closes nor toggles anything
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        OnLogin();
        return;
    default:
        CSkinDialog::keyPressEvent(event);
    }
}

void CLoginDlg::mousePressEvent(QMouseEvent* event) {
    // Only the top band drags the window.
    if (event->position().y() >= kDragBand) {
        // Calling QDialog directly steps over the dragging in CSkinDialog.
        QDialog::mousePressEvent(event);
        return;
    }
    CSkinDialog::mousePressEvent(event);
}

void CLoginDlg::enterEvent(QEnterEvent* event) {
    // Before the logged-in layout exists the main window stays out of sight.
    if (m_mainWnd && !m_mainWnd->LayoutBuilt()) m_mainWnd->hide();
    CSkinDialog::enterEvent(event);
}

void CLoginDlg::closeEvent(QCloseEvent* event) {
    // The window system's close is the close button.
    event->ignore();
    // The event is already ignored, so the dialog stays open unless CloseApp closes it; without a
    // main window the request has no effect.
    if (m_mainWnd) m_mainWnd->CloseApp();
}

void CLoginDlg::paintEvent(QPaintEvent* event) {
    CSkinDialog::paintEvent(event);
    QPainter p(this);
    // Painted after the base class has drawn the background. The password edit sits one pixel
    // inside this rectangle, so the white shows as its border.
    p.fillRect(kPasswordFrame, Qt::white);
    p.setFont(DialogFont());
    p.setPen(Qt::white);
    p.drawText(kNumberLabel, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
               QStringLiteral("Talvex号码:"));
    p.drawText(kPasswordLabel, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
               QStringLiteral("用户密码:"));
    if (!m_statusText.isEmpty()) {
        // Red is the low byte: 0x14 is 20, 0x05 is 5 and 0x69 is 105.
        p.setPen(ColorRef(0x690514)); // RGB(20,5,105)
        // The status line spans the window less one pixel at each side and lies between the last
        // box, which ends above 368, and the login button at 410.
        p.drawText(QRect(QPoint(1, 382), QPoint(width() - 2, 395)),
                   Qt::AlignCenter | Qt::TextSingleLine, m_statusText);
    }
}
