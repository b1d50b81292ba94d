#pragma once

#include "uikit/skin_dialog.h"

#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>
#include <vector>

class CSkinButton;
class QLabel;

// Message box types, icons and results, with their usual values.
constexpr unsigned kMbOk = 0x0;
constexpr unsigned kMbOkCancel = 0x1;
constexpr unsigned kMbYesNoCancel = 0x3;
constexpr unsigned kMbYesNo = 0x4;
constexpr unsigned kMbRetryCancel = 0x5;
constexpr unsigned kMbIconStop = 0x10;
constexpr unsigned kMbIconQuestion = 0x20;
constexpr unsigned kMbIconExclamation = 0x30;
constexpr unsigned kMbIconInformation = 0x40;
constexpr int kIdOk = 1;
constexpr int kIdCancel = 2;
constexpr int kIdRetry = 4;
constexpr int kIdYes = 6;
constexpr int kIdNo = 7;

constexpr int kIdMessageIcon = 10001;
constexpr int kIdMessageText = 10002;

namespace uikit {

// Labels of the buttons of a box type, left to right (command ids 1, 2, 3).
QStringList MessageBoxButtons(unsigned type);
// The result of command id 1 to 3 for a box type; id 2 is also the Escape key.
std::optional<int> MessageBoxResult(unsigned type, int id);

// Where the parts of a box go, from the font's average character size, the
// measured text size, whether there is an icon, and the number of buttons.
struct MessageBoxGeometry {
    QSize window;
    QRect icon;
    QRect text;
    std::vector<QRect> buttons;
};
MessageBoxGeometry LayoutMessageBox(int charWidth, int charHeight, QSize textSize, bool hasIcon,
                                    int buttonCount);

// A multiply-divide rounded to the nearest integer, halves away from zero.
int MulDivRound(int a, int b, int c);

} // namespace uikit

// The skinned replacement of the system message box. Texts are shown as plain text.
class CSkinMessageBox : public CSkinDialog {
    Q_OBJECT
  public:
    CSkinMessageBox(const QString& text, unsigned type, QWidget* parent = nullptr);
    ~CSkinMessageBox() override;

    // Ends the box with the result of command id 1 to 3 for its type.
    void OnButton(int id);
    const std::vector<CSkinButton*>& Buttons() const { return m_buttons; }

    void reject() override;

    // The caption every box carries (the program's name), as the system's
    // message box carries the application's; empty leaves the band bare.
    static void SetCaption(const QString& caption);
    static QString Caption();

  protected:
    bool OnInitDialog() override;

  private:
    std::vector<CSkinButton*> m_buttons;
    QLabel* m_captionLabel = nullptr;
    QString m_text;
    int m_icon = 0;
    unsigned m_type = 0;
    QLabel* m_iconLabel = nullptr;
    QLabel* m_textLabel = nullptr;
};

// Shows a skinned message box over the active window and returns its result.
int SkinMessageBox(const QString& text, unsigned type, unsigned helpId = 0);
