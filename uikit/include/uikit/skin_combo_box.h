#pragma once

#include <QComboBox>
#include <QImage>
#include <QLineEdit>
#include <QPointer>
#include <cstdint>

namespace uikit {
// Whether a key reaches a skinned combo: Tab always; nothing else under the key
// lock; of the typed characters only digits.
bool ComboAcceptsKey(int key, const QString& text, bool keyLock);
// The picture with every pixel of the key colour made transparent.
QImage WithTransparentKey(const QImage& image, std::uint32_t keyColorRef);
} // namespace uikit

// The combo's edit part: a display of the selection that takes no input.
class CColorEdit : public QLineEdit {
    Q_OBJECT
  public:
    explicit CColorEdit(QWidget* parent = nullptr);

  protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
};

// A combo box framed in one colour with the skin's arrow picture.
class CSkinComboBox : public QComboBox {
    Q_OBJECT
  public:
    explicit CSkinComboBox(QWidget* parent = nullptr);

    void SetColor(std::uint32_t colorRef);
    void SetEditReadOnly(bool readOnly);
    void SetKeyLock(bool lock) { m_keyLock = lock; }
    CColorEdit* EditPart() const { return m_edit; }
    void showPopup() override;

  protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

  private:
    // The combo owns the edit and deletes it when made uneditable.
    QPointer<CColorEdit> m_edit;
    bool m_keyLock = false;
    std::uint32_t m_frameColor = 0xAE9A8F;
};

// The combo of the nine portraits ("头像1" to "头像9", data 0 to 8).
class CPortraitComboBox : public QComboBox {
    Q_OBJECT
  public:
    explicit CPortraitComboBox(QWidget* parent = nullptr);

    // Sets the font and loads the portrait pictures.
    void Init();
    // The portrait index of the selection, or -1.
    int GetSelectedData() const;
    int ImageCount() const { return int(m_images.size()); }
    const QImage* ImageFor(int index) const;
    void showPopup() override;

  protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

  private:
    std::vector<QImage> m_images;
};
