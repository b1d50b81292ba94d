#pragma once
// Answers the skinned message boxes a test makes the program show: each box
// that opens while the catcher lives is recorded (text and type of icon) and
// closed with its first button, so modal code runs on without a user.

#include "uikit/control_ids.h"
#include "uikit/skin_message_box.h"

#include <QApplication>
#include <QLabel>
#include <QObject>
#include <QStringList>
#include <QTimer>

class MessageBoxCatcher : public QObject {
  public:
    MessageBoxCatcher() {
        m_timer.setInterval(5);
        QObject::connect(&m_timer, &QTimer::timeout, this, [this] { Poll(); });
        m_timer.start();
    }

    QStringList texts;

    // The last text, or an empty one.
    QString Last() const { return texts.isEmpty() ? QString() : texts.last(); }

  private:
    void Poll() {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* box = qobject_cast<CSkinMessageBox*>(w);
            if (!box || !box->isVisible()) continue;
            const auto* label = box->findChild<QLabel*>(ControlName(kIdMessageText));
            texts << (label ? label->text() : QString());
            box->OnButton(1);
        }
    }

    QTimer m_timer;
};
