#pragma once
// Answers the skinned message boxes a test makes the program show, so modal
// checks run on without a user.

#include "uikit/control_ids.h"
#include "uikit/skin_message_box.h"

#include <QApplication>
#include <QLabel>
#include <QStringList>
#include <QTimer>

namespace dialogtest {

// Answers every skinned message box that opens with a button (1: OK/Yes,
// 2: Cancel/No) and keeps its text, so modal checks run without a user.
class MessageBoxes {
  public:
    explicit MessageBoxes(int button = 1) : m_button(button) {
        m_timer.setInterval(5);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { Poll(); });
        m_timer.start();
    }
    const QStringList& Texts() const { return m_texts; }
    QString Last() const { return m_texts.isEmpty() ? QString() : m_texts.last(); }
    void Clear() { m_texts.clear(); }

  private:
    void Poll() {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* box = qobject_cast<CSkinMessageBox*>(w);
            if (!box || !box->isVisible() || box->property("answered").toBool()) continue;
            box->setProperty("answered", true);
            auto* text = box->findChild<QLabel*>(ControlName(kIdMessageText));
            m_texts << (text ? text->text() : QString());
            QTimer::singleShot(0, box, [box, this] { box->OnButton(m_button); });
        }
    }
    int m_button;
    QTimer m_timer;
    QStringList m_texts;
};

} // namespace dialogtest
