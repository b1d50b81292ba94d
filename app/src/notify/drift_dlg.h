#pragma once
// The small floating window. For now an empty skinned dialog that the
// application object constructs at start-up.

#include "uikit/skin_dialog.h"

class CDriftDlg : public CSkinDialog {
    Q_OBJECT
  public:
    explicit CDriftDlg(QWidget* parent = nullptr);
    ~CDriftDlg() override;
};
