/*
 * Lets the user pick one of four quiet periods and ends with the OK or cancel id as its result.
 * The caller sets m_choice before the run; OnInitDialog sizes and centres the window, then builds
 * the controls, and the radio group takes over the choice. SelectedText reads it back after the
 * run.
 */
#include "dialogs/sms_quiet_dlg.h"

#include "uikit/control_ids.h"
#include "uikit/skin_button.h"
#include "uikit/skin_message_box.h"
#include "uikit/small_controls.h"

#include <QGuiApplication>
#include <QPainter>
#include <QScreen>

namespace {

constexpr QSize kSize(280, 220);
const QString kExplanation = QStringLiteral("如果您设置了免打扰时段，在此时段内将停止向您发送短信离"
                                            "线信息。在任意客户端登录可以解除免打扰。\r\n"
                                            "            设置免打扰方式:");

} // namespace

CSmsQuietDlg::CSmsQuietDlg(QWidget* parent) : CSkinDialog(parent) {
    m_font = KitFont(14);
    setFont(m_font);
    SetPaintMode(kPaintBlit);
    resize(kSize);
}

CSmsQuietDlg::~CSmsQuietDlg() = default;

QStringList CSmsQuietDlg::Choices() {
    // The position of a text is also the row number handed to AddItem in CreateControls, so
    // reordering the texts changes those numbers too.
    return {QStringLiteral("取消免打扰设置"), QStringLiteral("24小时不接收短信"),
            QStringLiteral("三天不接收短信"), QStringLiteral("一周不接收短信")};
}

bool CSmsQuietDlg::OnInitDialog() {
    // The size comes first because the frame steps and the button positions in CreateControls
    // depend on it.
    resize(kSize);
    ResizeFrameBitmaps();
    ApplyFrameRegion();
    CSkinDialog::OnInitDialog();
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (screen) move(screen->availableGeometry().center() - rect().center());
    CreateControls();
    return true;
}

void CSmsQuietDlg::CreateControls() {
    const int w = width();
    const int bottom = height();
    // A QRect built from two points includes both corners, hence the -1. With a width of 280 it
    // runs from x 15 to 264, which is 250 pixels.
    m_textRect = QRect(QPoint(15, 40), QPoint(w - 15 - 1, 120 - 1));
    m_radio = new CSkinRadioGroup(this);
    m_radio->setObjectName(ControlName(kIdChoices));
    // The remembered choice is selected as its item is added.
    m_radio->SetValue(m_choice);
    const QStringList choices = Choices();
    for (int row = 0; row < choices.size(); ++row)
        m_radio->AddItem(choices[row], 0, row);
    m_radio->setGeometry(QRect(QPoint(50, 105), QPoint(w - 50 - 1, 200 - 1)));

    m_ok = new CSkinButton(QStringLiteral("确定"), this);
    m_ok->setObjectName(ControlName(kIdOkButton));
    m_ok->setGeometry(65, bottom - 30, 50, 22);
    m_ok->BuildFaces();
    connect(m_ok, &QPushButton::clicked, this, [this] { done(kIdOk); });
    m_cancel = new CSkinButton(QStringLiteral("取消"), this);
    m_cancel->setObjectName(ControlName(kIdCancelButton));
    // Mirrors the OK button: at width 280 it starts at 165 and ends 65 pixels from the right edge,
    // the same margin OK has on the left.
    m_cancel->setGeometry(w - 115, bottom - 30, 50, 22);
    m_cancel->BuildFaces();
    connect(m_cancel, &QPushButton::clicked, this, [this] { done(kIdCancel); });
}

QString CSmsQuietDlg::SelectedText() const {
    // Before OnInitDialog there is no radio group, so the preselected text is returned instead.
    return m_radio ? m_radio->Value() : m_choice;
}

void CSmsQuietDlg::paintEvent(QPaintEvent* event) {
    CSkinDialog::paintEvent(event);
    QPainter p(this);
    p.setFont(m_font);
    p.setPen(Qt::black);
    // Painted on the dialog itself rather than held in a label; the line break and spaces inside
    // the text place its last line as a heading for the choices.
    p.drawText(m_textRect, Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop, kExplanation);
}
