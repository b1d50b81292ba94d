/*
 * Shows the download's progress in a modal run whose result says whether the upgrade goes on: OK
 * after Finish, cancelled after a confirmed stop. The download can finish while the stop question
 * is still open, so m_asking and m_finished settle which of the two ends the run. Finish belongs
 * inside Run, which clears m_finished at its start.
 */
#include "dialogs/update_progress_dlg.h"

#include "app/app_context.h"
#include "uikit/control_ids.h"
#include "uikit/skin_button.h"
#include "uikit/skin_message_box.h"
#include "uikit/skin_progress_ctrl.h"

#include <QGuiApplication>
#include <QLabel>
#include <QScreen>

namespace {

constexpr QSize kSize(300, 120);

// Bar position of done of total in 64 bits, truncated toward zero.
int PercentOf(int64_t done, int64_t total) {
    if (done <= 0) return 0;
    // The product is formed in 128 bits, as done * 100 can pass the 64-bit range. 2 of 3 gives 200
    // / 3 = 66; 5 of 4 gives 125 and is held at 100. The total must not be zero, which SetProgress
    // sees to.
    const __int128 percent = static_cast<__int128>(done) * 100 / total;
    return percent > 100 ? 100 : static_cast<int>(percent);
}

} // namespace

CUpdateProgressDlg::CUpdateProgressDlg(IAppContext& context, QWidget* parent)
    : CSkinDialog(parent), m_context(context) {
    SetPaintMode(kPaintBlit);
    resize(kSize);
    // The bar exists before the first report, whenever that comes.
    Build();
}

CUpdateProgressDlg::~CUpdateProgressDlg() = default;

void CUpdateProgressDlg::Build() {
    m_text = new QLabel(QStringLiteral("文件下载中，请您耐心等待。"), this);
    m_text->setTextFormat(Qt::PlainText);
    m_text->setFont(KitFont(14));
    m_text->setGeometry(20, 40, kSize.width() - 40, 20);
    m_progress = new CSkinProgressCtrl(this);
    m_progress->setObjectName(ControlName(kIdProgress));
    m_progress->setRange(0, 100);
    m_progress->setValue(0);
    m_progress->setGeometry(20, 64, kSize.width() - 40, 14);
    m_cancel = new CSkinButton(QStringLiteral("取消升级"), this);
    m_cancel->setObjectName(ControlName(kIdCancelUpdate));
    m_cancel->setGeometry(kSize.width() - 85, kSize.height() - 30, 70, 22);
    m_cancel->BuildFaces();
    connect(m_cancel, &QPushButton::clicked, this, &CUpdateProgressDlg::OnCancelUpdate);
}

bool CUpdateProgressDlg::OnInitDialog() {
    resize(kSize);
    ResizeFrameBitmaps();
    ApplyFrameRegion();
    CSkinDialog::OnInitDialog();
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    return true;
}

int CUpdateProgressDlg::Run() {
    m_finished = false;
    return exec() == kIdOk ? kIdOk : kIdCancel;
}

void CUpdateProgressDlg::SetProgress(int64_t done, int64_t total) {
    // Without a usable total the bar stays where it was.
    if (total <= 0) return;
    m_progress->setValue(PercentOf(done, total));
}

int CUpdateProgressDlg::Position() const {
    return m_progress->value();
}

void CUpdateProgressDlg::Finish() {
    // While the user is being asked, his answer decides: "go on" then ends
    // the run with OK, "stop" ends it cancelled.
    m_finished = true;
    if (!m_asking) done(kIdOk);
}

void CUpdateProgressDlg::OnCancelUpdate() {
    // A further press or Escape during the question is dropped, so two questions never stack.
    if (m_asking) return;
    m_asking = true;
    const int answer = m_context.MessageBox(QStringLiteral("您确定要停止自动升级吗？"),
                                            kMbOkCancel | kMbIconQuestion);
    m_asking = false;
    // A confirmed stop wins even over a download that finished meanwhile. Otherwise the end that
    // Finish held back is delivered here, and with neither the run simply continues.
    if (answer == kIdOk)
        done(kIdCancel);
    else if (m_finished)
        done(kIdOk);
}

void CUpdateProgressDlg::reject() {
    OnCancelUpdate();
}
