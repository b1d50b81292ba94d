#include "windows/vesk_window_factory.h"

#include "dialogs/sms_quiet_dlg.h"
#include "dialogs/update_progress_dlg.h"
#include "uikit/skin_message_box.h"

CVeskWindowFactory::CVeskWindowFactory() = default;

CVeskWindowFactory::~CVeskWindowFactory() = default;

std::optional<QString> CVeskWindowFactory::RunSmsQuiet(QWidget* parent, const QString& choice) {
    CSmsQuietDlg dialog(parent);
    dialog.m_choice = choice;
    if (dialog.exec() != kIdOk) return std::nullopt;
    return dialog.SelectedText();
}

std::unique_ptr<IUpdateProgressDialog> CVeskWindowFactory::CreateUpdateProgressDialog(QWidget* parent) {
    return std::make_unique<CUpdateProgressDlg>(parent);
}
