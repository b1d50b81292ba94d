#pragma once

#include <QColor>
#include <QFont>
#include <QPushButton>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <vector>

class QListWidget;

namespace uikit {

struct CheckBoxColors {
    QColor fill;
    QColor frame; // frame, tick and text
};
// Colour set 1 or 2; any other style uses set 2.
CheckBoxColors CheckBoxColorsFor(int style, bool enabled);

// A radio item's rectangle at a grid cell, and its text's rectangle (drawn
// vertically centred in it).
QRect RadioItemRect(int column, int row);
QRect RadioTextRect(QPoint itemTopLeft, const QString& text);

// Widest text in GBK bytes times the average character width.
int HorizontalExtent(const QStringList& texts, int averageCharWidth);

} // namespace uikit

// A check box painted in one of two colour sets; the owner manages its focus.
class CSkinCheckBox : public QWidget {
    Q_OBJECT
  public:
    explicit CSkinCheckBox(QWidget* parent = nullptr);

    void SetStyle(int style) {
        m_style = style;
        update();
    }
    void SetText(const QString& text) {
        m_text = text;
        update();
    }
    const QString& Text() const { return m_text; }
    void SetChecked(bool checked) {
        m_checked = checked;
        update();
    }
    bool IsChecked() const { return m_checked; }
    // Whether each toggle is signalled.
    void SetNotify(bool notify) { m_notify = notify; }
    void SetFocused(bool focused) {
        m_focused = focused;
        update();
    }
    void SetShowFocus(bool show) {
        m_showFocus = show;
        update();
    }
    // Where the label is drawn, vertically centred, in the control's font.
    QRect TextRect() const;

  signals:
    void Toggled();

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

  private:
    void Notify();

    int m_style = 0;
    bool m_checked = false;
    QString m_text;
    bool m_notify = false;
    bool m_focused = false;
    bool m_showFocus = false;
};

struct RadioItem {
    bool selected = false;
    QString text;
    QRect rect;
};

// Radio items on a grid of 90 x 19 cells; the value is the selected item's text.
class CSkinRadioGroup : public QWidget {
    Q_OBJECT
  public:
    explicit CSkinRadioGroup(QWidget* parent = nullptr);

    void SetValue(const QString& value) { m_value = value; }
    const QString& Value() const { return m_value; }
    void AddItem(const QString& text, int column, int row);
    // Selects the first item of that text once the items exist (the value
    // given before AddItem only works for items added later). Silent, like
    // SetValue; false, and nothing changed, when no item has the text.
    bool SelectItem(const QString& text);
    const std::vector<RadioItem>& Items() const { return m_items; }
    int SelectedIndex() const { return m_selected; }

  signals:
    // Only when the selection changes.
    void Changed();

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

  private:
    std::vector<RadioItem> m_items;
    int m_selected = -1;
    QString m_value;
};

// A text button drawn as a link: no frame, hand cursor.
class CLinkButton : public QPushButton {
    Q_OBJECT
  public:
    explicit CLinkButton(const QString& text = QString(), QWidget* parent = nullptr);

  protected:
    void paintEvent(QPaintEvent* event) override;
};

// Lets a list scroll sideways as far as its longest text needs.
int SetListHorizontalExtent(QListWidget* list);
