#include "login_dlg.h"

CLoginDlg::CLoginDlg(QWidget* parent) : CSkinDialog(parent) {}

CLoginDlg::~CLoginDlg() = default;

void CLoginDlg::RememberAccount() {}
