#pragma once

#include <QProgressBar>

// A flat progress bar: white inside a two-tone frame, the bar in blue.
class CSkinProgressCtrl : public QProgressBar {
    Q_OBJECT
  public:
    explicit CSkinProgressCtrl(QWidget* parent = nullptr);

  protected:
    void paintEvent(QPaintEvent* event) override;
};
