#include "drift_dlg.h"

CDriftDlg::CDriftDlg(QWidget* parent) : CSkinDialog(parent) {}

CDriftDlg::~CDriftDlg() = default;
