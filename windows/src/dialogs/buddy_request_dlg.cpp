#include "dialogs/buddy_request_dlg.h"

#include "dialogs/buddy_dialog_rules.h"
#include "dialogs/buddy_info_dlg.h"
#include "dialogs/dialog_parts.h"
#include "uikit/control_ids.h"
#include "uikit/skin_button.h"
#include "uikit/small_controls.h"

#include <QMouseEvent>
#include <QPainter>

namespace {

constexpr QSize kSize(238, 175);
constexpr int kLineTops[] = {35, 49, 63, 77};
const QString kAgreeAndAdd = QStringLiteral("同意并添加对方");
// Three rows 19 apart, the last with its text's line.
constexpr int kAnswersHeight = 2 * 19 + 18;

QFont UnderlinedFont() {
    QFont f = KitFont(14);
    f.setUnderline(true);
    return f;
}

} // namespace

CBuddyRequestDlg::CBuddyRequestDlg(IAppContext& context, QWidget* parent)
    : CSkinDialog(parent), m_context(context) {
    SetPaintMode(kPaintNineGrid);
    setWindowTitle(QStringLiteral("好友请求"));
    setMouseTracking(true);
}

CBuddyRequestDlg::~CBuddyRequestDlg() = default;

bool CBuddyRequestDlg::OnInitDialog() {
    SetFixedSkinSize(this, kSize);
    CSkinDialog::OnInitDialog();
    const int w = width(), h = height();
    m_answers = new CSkinRadioGroup(this);
    m_answers->setObjectName(ControlName(kIdRequestAnswers));
    m_answers->SetValue(kAgreeAndAdd);
    m_answers->AddItem(QStringLiteral("同意"), 0, 0);
    m_answers->AddItem(QStringLiteral("拒绝"), 0, 1);
    m_answers->AddItem(kAgreeAndAdd, 0, 2);
    // The three rows and their texts end above 确定, which would otherwise
    // lie under the group and take no click; the group is as wide as its
    // longest answer.
    const int okTop = h - 30;
    m_answers->setGeometry(QRect(QPoint(60, okTop - kAnswersHeight), QPoint(w - 7, okTop - 1)));
    connect(MakeTextButton(this, kIdRequestOk, QStringLiteral("确定"), {100, okTop}),
            &QPushButton::clicked, this, &QDialog::accept);
    return true;
}

// Before OnInitDialog there is no group and the answer is empty, which RequestAnswerCode turns
// into 0.
QString CBuddyRequestDlg::Answer() const {
    return m_answers ? m_answers->Value() : QString();
}

// line counts from 0 to 3 and indexes kLineTops unchecked. The rectangles are 16 high but 14
// apart, so neighbours overlap by two pixels.
QRect CBuddyRequestDlg::LineRect(int line) const {
    return QRect(6, kLineTops[line], width() - 12, 16);
}

QRect CBuddyRequestDlg::ProfileLinkRect() const {
    QRect r = LineRect(0);
    r.setRight(r.right() - 185);
    return r;
}

// Measures in the font paintEvent uses for these lines, so the cut fits what is drawn. The limit
// of 238 - 15 = 223 stays below LineRect's 226.
std::pair<QString, QString> CBuddyRequestDlg::MessageLines() const {
    const QFontMetrics fm(KitFont(14));
    return SplitRequestText(m_message, width() - 15,
                            [&fm](const QString& t) { return fm.horizontalAdvance(t); });
}

void CBuddyRequestDlg::paintEvent(QPaintEvent* event) {
    CSkinDialog::paintEvent(event);
    QPainter p(this);
    p.setPen(Qt::black);
    constexpr int flags = Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine;
    // Line 1: the number underlined, the rest in the normal font right after it.
    p.setFont(UnderlinedFont());
    QRect used;
    // used receives the rectangle the number took up; its width shifts the rest of the line to the
    // right.
    p.drawText(LineRect(0), flags, m_requester, &used);
    p.setFont(KitFont(14));
    p.drawText(LineRect(0).adjusted(used.width(), 0, 0, 0), flags,
               QStringLiteral("请求添加你为好友。"));
    p.drawText(LineRect(1), flags, QStringLiteral("%1说:").arg(m_requester));
    const auto [line3, line4] = MessageLines();
    p.drawText(LineRect(2), flags, line3);
    p.drawText(LineRect(3), flags, line4);
}

void CBuddyRequestDlg::mouseMoveEvent(QMouseEvent* event) {
    setCursor(ProfileLinkRect().contains(event->position().toPoint()) ? Qt::PointingHandCursor
                                                                      : Qt::ArrowCursor);
    CSkinDialog::mouseMoveEvent(event);
}

void CBuddyRequestDlg::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton &&
        ProfileLinkRect().contains(event->position().toPoint())) {
        CBuddyInfoDlg info(m_context, this);
        info.m_buddyId = m_requester;
        info.exec();
        return;
    }
    CSkinDialog::mousePressEvent(event);
}
