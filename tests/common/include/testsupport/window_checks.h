#pragma once
// Checks of a window as the user sees it, for the tests that show windows:
// no control lies over a button and a click at its centre reaches it; every
// text of a label, a check box and a radio item fits its control; no picture
// of the skin is missing. Header only: the tests link the kit and Qt Test.

#include "testsupport/user_input.h"
#include "uikit/bitmap_painter.h"
#include "uikit/small_controls.h"

#include <QAbstractButton>
#include <QFontMetrics>
#include <QLabel>
#include <QStringList>

#include <gtest/gtest.h>

namespace testsupport {

// Eats the presses and releases that reach a button, so checking a button
// runs none of its commands.
class PressSeen : public QObject {
  public:
    bool pressed = false;

  protected:
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::MouseButtonPress) pressed = true;
        return e->type() == QEvent::MouseButtonPress || e->type() == QEvent::MouseButtonRelease ||
               e->type() == QEvent::MouseButtonDblClick;
    }
};

inline QString Describe(const QWidget* w) {
    const QString name = w->objectName();
    return QString::fromLatin1(w->metaObject()->className()) +
           (name.isEmpty() ? QString() : QStringLiteral(" ") + name);
}

// A visible control drawn over part of the widget (a later sibling of it or
// of one of its parents below the top-level), or null.
inline QWidget* CoveringSibling(QWidget* w, QWidget* top) {
    for (QWidget* x = w; x != top && x->parentWidget(); x = x->parentWidget()) {
        const QObjectList& siblings = x->parentWidget()->children();
        for (qsizetype i = siblings.indexOf(x) + 1; i < siblings.size(); ++i) {
            auto* s = qobject_cast<QWidget*>(siblings[i]);
            if (s && !s->isWindow() && s->isVisibleTo(top) &&
                s->geometry().intersects(x->geometry()))
                return s;
        }
    }
    return nullptr;
}

// A click at each visible button's centre lands on the button, and no other
// control lies over any part of it.
inline void ExpectButtonsClickable(QWidget* top) {
    for (QAbstractButton* b : top->findChildren<QAbstractButton*>()) {
        if (!b->isVisibleTo(top) || b->size().isEmpty()) continue;
        const QString what = Describe(b) + QStringLiteral(" \"") + b->text() + QLatin1Char('"');
        if (QWidget* over = CoveringSibling(b, top))
            ADD_FAILURE() << what.toStdString() << " lies under " << Describe(over).toStdString();
        QWidget* hit = testsupport::WidgetAtCentre(b);
        EXPECT_TRUE(hit == b || b->isAncestorOf(hit))
            << what.toStdString() << " is covered by " << Describe(hit).toStdString();
        PressSeen seen;
        b->installEventFilter(&seen);
        ClickAtCentre(b);
        b->removeEventFilter(&seen);
        EXPECT_TRUE(seen.pressed) << what.toStdString() << " got no click";
    }
}

inline void ExpectFits(const QRect& room, const QRect& text, const QWidget* w,
                       const QString& content) {
    EXPECT_TRUE(room.contains(text))
        << Describe(w).toStdString() << " \"" << content.toStdString() << "\" needs "
        << text.width() << "x" << text.height() << " at " << text.x() << "," << text.y() << ", has "
        << room.width() << "x" << room.height() << " at " << room.x() << "," << room.y();
}

// Every text of a label, a check box and a radio item fits its control.
inline void ExpectTextsFit(QWidget* top) {
    for (QLabel* l : top->findChildren<QLabel*>()) {
        if (!l->isVisibleTo(top) || l->text().isEmpty() || l->textFormat() == Qt::RichText)
            continue;
        const QRect room = l->contentsRect();
        const int flags = int(l->alignment()) | (l->wordWrap() ? Qt::TextWordWrap : 0);
        ExpectFits(room, l->fontMetrics().boundingRect(room, flags, l->text()), l, l->text());
    }
    for (CSkinCheckBox* c : top->findChildren<CSkinCheckBox*>()) {
        if (!c->isVisibleTo(top) || c->Text().isEmpty()) continue;
        const QFontMetrics fm(c->font());
        const QRect room = c->TextRect().intersected(c->rect());
        ExpectFits(room, fm.boundingRect(room, Qt::AlignLeft | Qt::AlignVCenter, c->Text()), c,
                   c->Text());
    }
    for (CSkinRadioGroup* g : top->findChildren<CSkinRadioGroup*>()) {
        if (!g->isVisibleTo(top)) continue;
        const QFontMetrics fm(g->font());
        for (const RadioItem& item : g->Items()) {
            const QRect room =
                uikit::RadioTextRect(item.rect.topLeft(), item.text).intersected(g->rect());
            ExpectFits(room, fm.boundingRect(room, Qt::AlignLeft | Qt::AlignVCenter, item.text), g,
                       item.text);
        }
    }
}

// Collects the skin's reports of pictures that could not be loaded while it
// lives.
class MissingPictures {
  public:
    MissingPictures() {
        uikit::SetPictureErrorReporter([this](const QString& text) { m_reports << text; });
    }
    ~MissingPictures() { uikit::SetPictureErrorReporter(nullptr); }
    MissingPictures(const MissingPictures&) = delete;
    MissingPictures& operator=(const MissingPictures&) = delete;
    const QStringList& Reports() const { return m_reports; }

  private:
    QStringList m_reports;
};

// Every check of the window at once.
inline void ExpectWindowLooksRight(QWidget* top) {
    ExpectButtonsClickable(top);
    ExpectTextsFit(top);
}

} // namespace testsupport
