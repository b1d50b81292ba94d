#include "dialogs/info_dlg.h"

#include "app/app_context.h"
#include "dialogs/dialog_parts.h"
#include "uikit/skin_button.h"

#include <QPainter>

namespace {

constexpr int kWidth = 280;
constexpr int kHeight = 150;
const QRect kTextRect = Ltrb(15, 45, 260, 145);

} // namespace

CInfoDlg::CInfoDlg(IAppContext& context, QWidget* parent)
    : CSkinDialog(parent), m_context(context), m_font(NoteFont()) {
    setObjectName(QStringLiteral("InfoDlg"));
    setWindowTitle(QStringLiteral("Talvex"));
    SetPaintMode(kPaintBlit);
    SetFixedSkinSize(this, QSize(kWidth, kHeight));
    m_back = MakeTextButton(this, kIdInfoReturn, QStringLiteral("返回"),
                            QPoint(kWidth - 70, kHeight - 30));
    connect(m_back, &QPushButton::clicked, this, &QDialog::accept);
}

CInfoDlg::~CInfoDlg() = default;

bool CInfoDlg::OnInitDialog() {
    CSkinDialog::OnInitDialog();
    m_text = InfoText(m_mode, m_context.Service());
    CentreDialog(this);
    return true;
}

void CInfoDlg::paintEvent(QPaintEvent* event) {
    CSkinDialog::paintEvent(event);
    QPainter p(this);
    p.setFont(m_font);
    p.setPen(Qt::black);
    // Each "\r\n" starts a line; nothing else wraps.
    const QStringList lines = m_text.split(QStringLiteral("\r\n"));
    const int step = p.fontMetrics().height();
    int y = kTextRect.top();
    for (const QString& line : lines) {
        // This amounts to y > bottom: a line that starts inside the rectangle is drawn whole, even
        // if it runs past the lower edge, and the first one starting below it ends the loop.
        if (y + step > kTextRect.bottom() + step) break;
        p.drawText(QRect(kTextRect.left(), y, kTextRect.width(), step),
                   Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine | Qt::TextDontClip, line);
        y += step;
    }
}
