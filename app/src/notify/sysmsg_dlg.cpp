/*
 * Shows a system notice in a small modal window built on the skinned dialog base. The constructor
 * sets the font, paint mode and size; OnInitDialog then creates the controls and copies the stored
 * text into a read-only edit, so text set after that no longer reaches the window. The buttons end
 * the dialog through done(), and DoModal reduces the resulting code to OK or Cancel.
 */
#include "notify/sysmsg_dlg.h"

#include "uikit/colorref.h"
#include "uikit/control_ids.h"
#include "uikit/skin_button.h"
#include "uikit/skin_message_box.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScreen>

namespace {

// The lowest byte is red: 0x8F is 143, 0x9A is 154 and 0xAE is 174.
constexpr std::uint32_t kTitleColor = 0xAE9A8F; // RGB(143,154,174)
constexpr QSize kSize(250, 200);

} // namespace

CSysMsgDlg::CSysMsgDlg(QWidget* parent) : CSkinDialog(parent) {
    m_font = KitFont(14);
    SetPaintMode(kPaintBlit);
    resize(kSize);
}

CSysMsgDlg::~CSysMsgDlg() = default;

bool CSysMsgDlg::OnInitDialog() {
    resize(kSize);
    ResizeFrameBitmaps();
    ApplyFrameRegion();
    CSkinDialog::OnInitDialog();
    if (const QScreen* screen =
            parentWidget() ? parentWidget()->screen() : QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());

    // QRect::right() and bottom() name the last pixel inside, hence each + 1 below: at 250 by 200,
    // OK starts at x = 249 + 1 - 120 = 130, Cancel at 190, both at y = 170.
    const QRect c = rect();
    m_close = new CSkinButton(QStringLiteral("关闭"), this);
    m_close->setObjectName(ControlName(kIdCloseButton));
    SetButtonSkin(m_close, QStringLiteral("SkinBmp\\close_normal.bmp"),
                  QStringLiteral("SkinBmp\\close_on.bmp"),
                  QStringLiteral("SkinBmp\\close_down.bmp"),
                  QStringLiteral("SkinBmp\\close_normal.bmp"));
    m_close->move(c.right() + 1 - 30, c.top());
    connect(m_close, &QPushButton::clicked, this, [this] { done(::kIdCancel); });

    m_ok = new CSkinButton(QStringLiteral("确定"), this);
    m_ok->setObjectName(ControlName(kIdOkButton));
    m_ok->setGeometry(c.right() + 1 - 120, c.bottom() + 1 - 30, 50, 22);
    m_ok->BuildFaces();
    connect(m_ok, &QPushButton::clicked, this, [this] { done(::kIdOk); });

    m_cancel = new CSkinButton(QStringLiteral("取消"), this);
    m_cancel->setObjectName(ControlName(kIdCancelButton));
    m_cancel->setGeometry(c.right() + 1 - 60, c.bottom() + 1 - 30, 50, 22);
    m_cancel->BuildFaces();
    connect(m_cancel, &QPushButton::clicked, this, [this] { done(::kIdCancel); });

    m_edit = new QPlainTextEdit(this);
    m_edit->setObjectName(ControlName(kIdTextEdit));
    m_edit->setReadOnly(true);
    m_edit->setFont(m_font);
    // Notices come from outside: shown as plain text, never as markup.
    m_edit->setPlainText(m_text);
    // Both corners are inclusive: x runs from 20 to 229 and y from 58 to 167, ending just above
    // the buttons.
    m_edit->setGeometry(QRect(QPoint(c.left() + 20, c.top() + 58),
                              QPoint(c.right() + 1 - 20 - 1, c.bottom() + 1 - 32 - 1)));
    return true;
}

// Any code other than kIdOk counts as Cancel, so callers need to test for OK alone.
int CSysMsgDlg::DoModal() {
    const int result = exec();
    return result == ::kIdOk ? ::kIdOk : ::kIdCancel;
}

void CSysMsgDlg::paintEvent(QPaintEvent* event) {
    CSkinDialog::paintEvent(event);
    QPainter p(this);
    const QRect c = rect();
    p.setFont(m_font);
    p.setPen(ColorRef(kTitleColor));
    p.drawText(QRect(QPoint(c.left() + 20, c.top() + 36), QPoint(c.left() + 99, c.top() + 51)),
               Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, QStringLiteral("系统信息："));
    // The side lines start 10 pixels down, and no line is drawn along the top.
    const int top = c.top() + 10;
    p.drawLine(c.left(), top, c.left(), c.bottom());
    p.drawLine(c.left(), c.bottom(), c.right(), c.bottom());
    p.drawLine(c.right(), top, c.right(), c.bottom());
}
