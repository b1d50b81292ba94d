#pragma once
// The main window. For now a hidden window that is the target of every posted
// event and leaves each to the application core.

#include <QWidget>

class CMainDlg : public QWidget {
    Q_OBJECT
  public:
    explicit CMainDlg(QWidget* parent = nullptr);
    ~CMainDlg() override;

    // The window's initialisation, run once by the application object after
    // construction; false ends the program.
    bool OnInitDialog();
    // Starts the timer of the id (1,000 ms for the HTTP poll, timer 4).
    void SetTimer(int id, int intervalMs);

  protected:
    bool event(QEvent* event) override;
};
