#include "main_dlg.h"

#include "app/app_event.h"
#include "app/client_app.h"

CMainDlg::CMainDlg(QWidget* parent) : QWidget(parent) {}

CMainDlg::~CMainDlg() {
    if (EventTarget() == this) SetEventTarget(nullptr);
}

bool CMainDlg::OnInitDialog() {
    SetEventTarget(this);
    return true;
}

void CMainDlg::SetTimer(int, int) {}

bool CMainDlg::event(QEvent* event) {
    if (event->type() == CAppEvent::EventType()) {
        theApp().OnCoreEvent(static_cast<CAppEvent*>(event));
        return true;
    }
    return QWidget::event(event);
}
