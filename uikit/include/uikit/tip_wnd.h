#pragma once

#include <QFont>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringView>
#include <QWidget>
#include <functional>

namespace uikit {

constexpr int kTipWrapWidth = 200;

using TextWidth = std::function<int(QStringView)>;

// Breaks each line of the text into lines narrower than the limit. A line takes
// at least one character; a character is never split.
QString WrapTipText(const QString& text, const TextWidth& width, int limit = kTipWrapWidth);

// (widest line + 3, line height x lines + 1) of wrapped text.
QSize MeasureTipText(const QString& wrapped, const TextWidth& width, int lineHeight);

// The tip's screen rectangle for the pointer at `point` (screen coordinates):
// below and left of it, kept inside the work area, above the point when it does
// not fit below.
QRect PlaceTip(QPoint point, QSize size, const QRect& workArea);

} // namespace uikit

// A light-yellow word-wrapped tip shown at the pointer; a click or a key closes it.
class CTipWnd : public QWidget {
    Q_OBJECT
  public:
    CTipWnd();
    ~CTipWnd() override;

    // Shows the text (plain) near `point`, given in the parent's coordinates.
    bool ShowTip(const QString& text, QPoint point, QWidget* parent);
    const QString& Text() const { return m_text; }

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

  private:
    QString m_text;
    QFont m_font;
};
