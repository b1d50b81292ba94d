#include "uikit/skin_message_box.h"

#include "uikit/control_ids.h"
#include "uikit/skin_button.h"
#include "uikit/skin_region.h"

#include <QApplication>
#include <QFontMetrics>
#include <QLabel>
#include <QScreen>
#include <QStyle>
#include <algorithm>
#include <cstdlib>

namespace uikit {

QStringList MessageBoxButtons(unsigned type) {
    switch (type & 0xF) {
    case kMbOkCancel:
        return {QStringLiteral("确定"), QStringLiteral("取消")};
    case kMbYesNoCancel:
        return {QStringLiteral("是"), QStringLiteral("否"), QStringLiteral("取消")};
    case kMbYesNo:
        return {QStringLiteral("是"), QStringLiteral("否")};
    case kMbRetryCancel:
        return {QStringLiteral("重试"), QStringLiteral("取消")};
    default:
        return {QStringLiteral("确定")};
    }
}

// Ids are button places counted from 1, not result codes. A zero in the table marks a place
// without a result, so id 3 with kMbOkCancel gives nullopt. kMbOk has a second entry although it
// shows one button, because reject() asks for place 2.
std::optional<int> MessageBoxResult(unsigned type, int id) {
    struct Row {
        unsigned type;
        int results[3];
    };
    static const Row rows[] = {
        {kMbOk, {kIdOk, kIdCancel, 0}},
        {kMbOkCancel, {kIdOk, kIdCancel, 0}},
        {kMbYesNoCancel, {kIdYes, kIdNo, kIdCancel}},
        {kMbYesNo, {kIdYes, kIdNo, 0}},
        {kMbRetryCancel, {kIdRetry, kIdCancel, 0}},
    };
    if (id < 1 || id > 3) return std::nullopt;
    unsigned t = type & 0xF;
    // A type outside the table still shows one OK button and must close.
    bool known =
        std::any_of(std::begin(rows), std::end(rows), [t](const Row& r) { return r.type == t; });
    if (!known) t = kMbOk;
    for (const Row& r : rows) {
        if (r.type == t && r.results[id - 1] != 0) return r.results[id - 1];
    }
    return std::nullopt;
}

// Scales a by b / c in 64 bits and rounds halves away from zero by adding half the divisor before
// dividing: 10 * 7 / 4 becomes (70 + 2) / 4 = 18. A zero divisor gives -1.
int MulDivRound(int a, int b, int c) {
    if (c == 0) return -1;
    long long n = static_cast<long long>(a) * b;
    long long q = (std::llabs(n) + std::llabs(c) / 2) / std::llabs(c);
    return int(((n < 0) != (c < 0)) ? -q : q);
}

// Sizes follow the font: with cw 8 and ch 16 both margins are 16, a button is 72 by 28 and the gap
// between buttons is 8. n must match the number of labels, since the caller indexes g.buttons by
// label.
MessageBoxGeometry LayoutMessageBox(int cw, int ch, QSize textSize, bool hasIcon, int n) {
    const int marginX = MulDivRound(8, cw, 4);
    const int marginY = MulDivRound(8, ch, 8);
    const int iconGap = MulDivRound(10, cw, 4);
    const int above = MulDivRound(10, ch, 8);
    const int buttonW = MulDivRound(36, cw, 4);
    const int buttonH = MulDivRound(14, ch, 8);
    const int buttonGap = MulDivRound(4, cw, 4);
    const int tw = textSize.width();
    const int th = textSize.height();
    int contentW = tw;
    int contentH = th;
    if (hasIcon) {
        contentW = tw + iconGap + 32;
        contentH = std::max(th, 32);
    }
    const int buttonsW = (n - 1) * buttonGap + n * buttonW;
    const int W = std::max(contentW, buttonsW) + 2 * marginX;
    const int H = contentH + 2 * marginY + buttonH + above;

    MessageBoxGeometry g;
    g.window = QSize(W + 4, H + 12);
    if (hasIcon) g.icon = QRect(4 + marginX, 12 + marginY + 15, 32, 32);
    // contentW - tw is zero without an icon and iconGap + 32 with one, so one formula serves both
    // cases.
    g.text = QRect(4 + marginX + contentW - tw, 12 + marginY + 25, tw, th);
    const int y = 12 + contentH + above + marginY + 8;
    // Two 72-pixel buttons with gap 8 take 152; with W 232 the row starts at 4 + 40 = 44 and the
    // second button at 124.
    int x = 4 + (W - buttonsW) / 2;
    for (int i = 0; i < n; ++i) {
        g.buttons.emplace_back(x, y, buttonW, buttonH);
        x += buttonW + buttonGap;
    }
    return g;
}

} // namespace uikit

namespace {

// Where the caption starts: the frame draws the program's mark left of it.
constexpr int kCaptionLeft = 22;

QStyle::StandardPixmap IconOf(int icon) {
    switch (icon) {
    case 1:
        return QStyle::SP_MessageBoxCritical;
    case 2:
        return QStyle::SP_MessageBoxQuestion;
    case 3:
        return QStyle::SP_MessageBoxWarning;
    default:
        return QStyle::SP_MessageBoxInformation;
    }
}

} // namespace

CSkinMessageBox::CSkinMessageBox(const QString& text, unsigned type, QWidget* parent)
    : CSkinDialog(parent), m_text(text), m_icon(int((type >> 4) & 0xF)), m_type(type) {
    SetPaintMode(kPaintNineGrid);
    QFont font;
    font.setFamilies({QStringLiteral("SimSun"), QStringLiteral("WenQuanYi Micro Hei")});
    font.setPointSize(10);
    setFont(font);
    setWindowTitle(Caption());
    m_captionLabel = new QLabel(Caption(), this);
    m_captionLabel->setObjectName(QStringLiteral("caption"));
    m_captionLabel->setTextFormat(Qt::PlainText);
    m_captionLabel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_iconLabel = new QLabel(this);
    m_iconLabel->setObjectName(ControlName(kIdMessageIcon));
    m_iconLabel->hide();
    m_textLabel = new QLabel(this);
    m_textLabel->setObjectName(ControlName(kIdMessageText));
    m_textLabel->setTextFormat(Qt::PlainText);
    m_textLabel->setWordWrap(true);
}

CSkinMessageBox::~CSkinMessageBox() = default;

bool CSkinMessageBox::OnInitDialog() {
    CSkinDialog::OnInitDialog();
    const QFontMetrics fm(font());
    const QString letters = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
    const int cw = fm.horizontalAdvance(letters) / 52;
    const int ch = fm.height();
    const QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    const int wrapWidth = screen ? screen->geometry().width() / 2 : 640;
    const QRect measured = fm.boundingRect(QRect(0, 0, wrapWidth, 1 << 20),
                                           Qt::TextWordWrap | Qt::TextExpandTabs, m_text);
    const bool hasIcon = m_icon >= 1 && m_icon <= 4;
    const QStringList labels = uikit::MessageBoxButtons(m_type);
    const uikit::MessageBoxGeometry g =
        uikit::LayoutMessageBox(cw, ch, measured.size(), hasIcon, int(labels.size()));

    resize(g.window);
    ResizeFrameBitmaps();
    ApplyFrameRegion();
    // In the caption band, right of the frame's mark.
    const QFontMetrics captionMetrics(m_captionLabel->font());
    m_captionLabel->setGeometry(QRect(kCaptionLeft, 1, std::max(0, width() - kCaptionLeft - 4),
                                      captionMetrics.height() + 2));
    if (hasIcon) {
        m_iconLabel->setPixmap(style()->standardIcon(IconOf(m_icon)).pixmap(32, 32));
        m_iconLabel->setGeometry(g.icon);
        m_iconLabel->show();
    }
    m_textLabel->setText(m_text);
    m_textLabel->setGeometry(g.text);
    for (int i = 0; i < labels.size(); ++i) {
        auto* button = new CSkinButton(labels[i], this);
        const int id = i + 1;
        button->setObjectName(ControlName(id));
        button->setGeometry(g.buttons[std::size_t(i)]);
        button->BuildFaces();
        button->setAutoDefault(false);
        connect(button, &QPushButton::clicked, this, [this, id] { OnButton(id); });
        m_buttons.push_back(button);
    }
    if (!m_buttons.empty()) {
        m_buttons.front()->setDefault(true);
        m_buttons.front()->setFocus();
    }
    // Centred on the parent, or on the screen without one.
    const QRect around = parentWidget() ? parentWidget()->window()->frameGeometry()
                         : screen       ? screen->availableGeometry()
                                        : QRect();
    if (around.isValid()) move(around.center() - rect().center());
    return true;
}

void CSkinMessageBox::OnButton(int id) {
    if (std::optional<int> result = uikit::MessageBoxResult(m_type, id)) done(*result);
}

// Qt's dialog calls this for Escape and for closing the window. Both count as button 2: kIdCancel
// for kMbOk and kMbOkCancel, kIdNo for kMbYesNo.
void CSkinMessageBox::reject() {
    OnButton(2);
}

namespace {

QString& CaptionText() {
    static QString caption;
    return caption;
}

} // namespace

void CSkinMessageBox::SetCaption(const QString& caption) {
    CaptionText() = caption;
}

QString CSkinMessageBox::Caption() {
    return CaptionText();
}

// The third argument is ignored. Without an active window the box has no parent and is centred on
// the screen.
int SkinMessageBox(const QString& text, unsigned type, unsigned) {
    CSkinMessageBox box(text, type, QApplication::activeWindow());
    return box.exec();
}
