#include "uikit/skin_combo_box.h"

#include "uikit/bitmap_file.h"
#include "uikit/colorref.h"
#include "uikit/skin_button.h"

#include <QAbstractItemView>
#include <QKeyEvent>
#include <QPainter>
#include <QScreen>
#include <QStyledItemDelegate>

#include <algorithm>

namespace uikit {

// Tab and Backtab pass even under the key lock, so focus can still leave. Without the lock, digits
// and keys without printable text pass: "7", Backspace and the arrows are accepted, "a" is
// refused.
bool ComboAcceptsKey(int key, const QString& text, bool keyLock) {
    if (key == Qt::Key_Tab || key == Qt::Key_Backtab) return true;
    if (keyLock) return false;
    if (text.isEmpty() || !text.at(0).isPrint()) return true;
    return text.size() == 1 && text.at(0) >= QLatin1Char('0') && text.at(0) <= QLatin1Char('9');
}

// Makes pixels of exactly the key colour fully transparent; near shades stay. The key holds red in
// its lowest byte, so 0x0000FF matches pure red.
QImage WithTransparentKey(const QImage& image, std::uint32_t key) {
    if (image.isNull()) return {};
    // The conversion gives each pixel 32 bits and an alpha channel, which the loop over QRgb
    // values relies on.
    QImage out = image.convertToFormat(QImage::Format_ARGB32);
    const QRgb k = qRgb(int(key & 0xFF), int((key >> 8) & 0xFF), int((key >> 16) & 0xFF));
    for (int y = 0; y < out.height(); ++y) {
        QRgb* line = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < out.width(); ++x) {
            // Alpha is masked off, so the match depends on colour alone.
            if ((line[x] & 0xFFFFFF) == (k & 0xFFFFFF)) line[x] = 0;
        }
    }
    return out;
}

} // namespace uikit

namespace {

// The list opens under the combo, placed from the combo's own position on
// the screen (above it when there is no room below). Where the style puts
// it depends on the window's position as the window system last reported
// it, which a window just shown may not have yet.
void PlaceListUnder(QComboBox* combo) {
    QWidget* list = combo->view() ? combo->view()->window() : nullptr;
    if (!list || list == combo->window() || !list->isVisible()) return;
    QPoint at = combo->mapToGlobal(QPoint(0, combo->height()));
    if (const QScreen* screen = combo->screen()) {
        const QRect area = screen->availableGeometry();
        if (at.y() + list->height() > area.bottom() + 1)
            at.setY(combo->mapToGlobal(QPoint(0, 0)).y() - list->height());
        at.setX(std::clamp(at.x(), area.left(),
                           std::max(area.left(), area.right() + 1 - list->width())));
    }
    list->move(at);
}

QImage ArrowPicture() {
    return uikit::WithTransparentKey(
        LoadBitmapFile(QStringLiteral("SkinBmp\\combox_arrow_normal.bmp")), 0xFFFFFF);
}

} // namespace

CColorEdit::CColorEdit(QWidget* parent) : QLineEdit(parent) {
    setFont(KitFont(15));
    setFrame(false);
    // With no focus of its own, the edit leaves keyboard input to the combo and its key filter.
    setFocusPolicy(Qt::NoFocus);
    setContextMenuPolicy(Qt::NoContextMenu);
}

// The edit is only a display: the pointer goes to the combo beneath it.
void CColorEdit::mousePressEvent(QMouseEvent* event) {
    // Qt passes an ignored mouse event on to the parent widget.
    event->ignore();
}
void CColorEdit::mouseReleaseEvent(QMouseEvent* event) {
    event->ignore();
}
void CColorEdit::mouseDoubleClickEvent(QMouseEvent* event) {
    event->ignore();
}
void CColorEdit::mouseMoveEvent(QMouseEvent* event) {
    event->ignore();
}

CSkinComboBox::CSkinComboBox(QWidget* parent) : QComboBox(parent) {
    setFont(KitFont(15));
}

void CSkinComboBox::SetColor(std::uint32_t colorRef) {
    m_frameColor = colorRef;
    update();
}

void CSkinComboBox::SetEditReadOnly(bool readOnly) {
    // The combo owns its line edit and deletes it when another is set, so m_edit is reused just
    // while it is still the current one. Otherwise a new display edit is installed.
    if (!m_edit || lineEdit() != m_edit) {
        setEditable(true);
        m_edit = new CColorEdit(this);
        setLineEdit(m_edit);
    }
    m_edit->setEnabled(true);
    m_edit->setReadOnly(readOnly);
}

void CSkinComboBox::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), Qt::white);
    p.setPen(ColorRef(m_frameColor));
    // drawRect paints one pixel past the given size; without the -1 the right and bottom lines
    // would fall outside the widget.
    p.drawRect(rect().adjusted(0, 0, -1, -1));
    // An editable combo shows its text in the line edit, so drawing it here as well would double
    // it.
    if (!isEditable()) {
        p.setPen(isEnabled() ? QColor(Qt::black) : ColorRef(0xC0C0C0));
        p.setFont(font());
        p.drawText(rect().adjusted(4, 0, -18, 0), Qt::AlignLeft | Qt::AlignVCenter, currentText());
    }
    const QImage arrow = ArrowPicture();
    if (!arrow.isNull()) p.drawImage(QPoint(width() - 15, (height() - arrow.height()) / 2), arrow);
}

void CSkinComboBox::showPopup() {
    QComboBox::showPopup();
    PlaceListUnder(this);
}

void CSkinComboBox::keyPressEvent(QKeyEvent* event) {
    if (!uikit::ComboAcceptsKey(event->key(), event->text(), m_keyLock)) {
        // Accepting the refused key stops it from travelling on to the parent widget.
        event->accept();
        return;
    }
    QComboBox::keyPressEvent(event);
}

namespace {

// Portrait items: the picture at the left, the text beside it.
class PortraitDelegate : public QStyledItemDelegate {
  public:
    explicit PortraitDelegate(CPortraitComboBox* combo)
        : QStyledItemDelegate(combo), m_combo(combo) {}

    void paint(QPainter* p, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        const QRect r = option.rect;
        if (option.state & QStyle::State_Selected) {
            // The black fill shows as a one pixel border around the inner colour.
            p->fillRect(r, Qt::black);
            p->fillRect(r.adjusted(1, 1, -1, -1), ColorRef(0xF0A064));
        } else {
            p->fillRect(r, ColorRef(0xF7F8F9));
        }
        if (const QImage* img = m_combo->ImageFor(index.data(Qt::UserRole).toInt()))
            p->drawImage(r.topLeft(), *img);
        p->setPen(Qt::black);
        p->setFont(m_combo->font());
        // Drawing at a point places the baseline there, so the ascent is added to put the top of
        // the text 8 pixels below the row's top.
        p->drawText(QPoint(r.left() + 35, r.top() + 8 + p->fontMetrics().ascent()),
                    index.data(Qt::DisplayRole).toString());
    }

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        // One image is enough to measure by, since Init brings the loaded images to one size.
        // Until Init has run the height comes from the text alone, with 8 pixels above and below.
        const QImage* img = m_combo->ImageFor(0);
        const int h = img ? img->height() : 0;
        return QSize(QStyledItemDelegate::sizeHint(option, index).width() + 35,
                     std::max(h, option.fontMetrics.height() + 16));
    }

  private:
    CPortraitComboBox* m_combo;
};

} // namespace

CPortraitComboBox::CPortraitComboBox(QWidget* parent) : QComboBox(parent) {
    setFont(KitFont(15));
    for (int i = 0; i < 9; ++i)
        addItem(QStringLiteral("头像%1").arg(i + 1), i);
    setCurrentIndex(0);
    // The combo doesn't take ownership of a delegate; having the combo as parent is what gets it
    // deleted.
    setItemDelegate(new PortraitDelegate(this));
}

// Loads the portraits, replacing earlier ones. Pointers from ImageFor don't outlive this call.
void CPortraitComboBox::Init() {
    setFont(KitFont(15));
    struct Picture {
        const char16_t* name;
        std::uint32_t key;
    } pictures[] = {
        {u"SkinBmp\\vesk-online_big.bmp", 0xFF00FF},
        {u"SkinBmp\\male_big.bmp", 0xFFFFFF},
        {u"SkinBmp\\female_big.bmp", 0xFFFFFF},
    };
    m_images.clear();
    QSize size;
    for (const Picture& pic : pictures) {
        QImage img =
            uikit::WithTransparentKey(LoadBitmapFile(QString::fromUtf16(pic.name)), pic.key);
        if (size.isEmpty() && !img.isNull()) size = img.size();
        // Every image takes the size of the first.
        if (!img.isNull() && img.size() != size) img = img.scaled(size);
        // A picture that failed to load still takes its slot, so the later ones keep their
        // indices.
        m_images.push_back(img);
    }
    // The row heights depend on the images, so an existing list must ask for them again.
    if (view()) view()->reset();
}

// Returns null for an index out of range or an image that failed to load, and the callers then
// draw no picture.
const QImage* CPortraitComboBox::ImageFor(int index) const {
    if (index < 0 || index >= int(m_images.size()) || m_images[std::size_t(index)].isNull())
        return nullptr;
    return &m_images[std::size_t(index)];
}

// Gives -1 when nothing is selected, which ImageFor turns into no picture.
int CPortraitComboBox::GetSelectedData() const {
    return currentIndex() < 0 ? -1 : currentData(Qt::UserRole).toInt();
}

void CPortraitComboBox::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), Qt::white);
    p.setPen(ColorRef(0xAE9A8F));
    p.drawRect(rect().adjusted(0, 0, -1, -1));
    if (const QImage* img = ImageFor(GetSelectedData())) {
        // The portrait is fitted to a square: at a height of 24 it is 20 by 20 at (2, 2), and the
        // text starts at x = 26.
        p.drawImage(QRect(2, 2, height() - 4, height() - 4), *img);
    }
    p.setPen(Qt::black);
    p.setFont(font());
    p.drawText(rect().adjusted(height() + 2, 0, -20, 0), Qt::AlignLeft | Qt::AlignVCenter,
               currentText());
    const QImage arrow = LoadBitmapFile(QStringLiteral("SkinBmp\\combox_arrow_normal.bmp"));
    if (!arrow.isNull())
        p.drawImage(QPoint(width() - 18, (height() - 14) / 2), arrow, QRect(0, 0, 14, 14));
}

void CPortraitComboBox::showPopup() {
    QComboBox::showPopup();
    PlaceListUnder(this);
}

void CPortraitComboBox::keyPressEvent(QKeyEvent* event) {
    // Typing is ignored; the arrow keys and Tab still work.
    if (!event->text().isEmpty() && event->text().at(0).isPrint()) {
        event->accept();
        return;
    }
    QComboBox::keyPressEvent(event);
}
