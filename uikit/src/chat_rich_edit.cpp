#include "uikit/chat_rich_edit.h"

#include <QColorDialog>
#include <QFontDialog>
#include <QMenu>
#include <QMouseEvent>
#include <QPointer>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocument>
#include <QUrl>

#include <utility>

namespace uikit {

std::optional<PictureSpot> HitPicture(const std::vector<PictureSpot>& spots, QPoint p,
                                      bool forClick) {
    if (p.x() >= kPictureHitLimitX) return std::nullopt;
    // Hovering accepts a box 30 wide, a click just the first 16 pixels: 20 pixels right of a
    // picture's left edge shows the hand but does not click.
    const QSize box = forClick ? QSize(16, 16) : QSize(30, 16);
    for (const PictureSpot& s : spots) {
        // The value 0 marks a picture that does not react to the mouse.
        if (s.value != 0 && QRect(s.topLeft, box).contains(p)) return s;
    }
    return std::nullopt;
}

} // namespace uikit

namespace {

int g_batchDepth = 0;
// The boxes with a batch open; a box that goes away takes itself out.
std::vector<QPointer<CChatRichEdit>>& OpenBatches() {
    static std::vector<QPointer<CChatRichEdit>> boxes;
    return boxes;
}

// Builds the format of ordinary text. Links and decoration are switched off outright, so text
// appended after a link does not continue it.
QTextCharFormat PlainRun(QColor color) {
    QTextCharFormat f;
    f.setFontFamilies({QStringLiteral("SimSun"), QStringLiteral("WenQuanYi Micro Hei")});
    f.setFontPointSize(10);
    f.setForeground(color);
    f.setFontWeight(QFont::Normal);
    f.setFontItalic(false);
    f.setFontUnderline(false);
    f.setFontStrikeOut(false);
    f.setAnchor(false);
    return f;
}

} // namespace

CChatRichEdit::CChatRichEdit(QWidget* parent) : QTextEdit(parent) {
    // Pasted and dropped text is plain: nothing from outside is read as HTML.
    setAcceptRichText(false);
    viewport()->setMouseTracking(true);
    ServePictures();
}

void CChatRichEdit::ServePictures() {
    // A provider's answers are not kept by the document (resources added to
    // it would stay until it is cleared).
    document()->setResourceProvider([this](const QUrl& name) { return m_pictures.Resource(name); });
}

CChatRichEdit::~CChatRichEdit() = default;

uikit::CAppendBatch::CAppendBatch() {
    ++g_batchDepth;
}

uikit::CAppendBatch::~CAppendBatch() {
    if (--g_batchDepth > 0) return;
    std::vector<QPointer<CChatRichEdit>> boxes;
    boxes.swap(OpenBatches());
    for (const QPointer<CChatRichEdit>& box : boxes)
        if (box) box->CloseBatch();
}

bool CChatRichEdit::JoinBatch() {
    if (g_batchDepth == 0) return false;
    if (!m_batch) {
        m_batch.emplace(document());
        m_batch->movePosition(QTextCursor::End);
        m_batch->beginEditBlock();
        m_linesBeforeBatch = document()->blockCount();
        OpenBatches().emplace_back(this);
    }
    if (!m_batch->atEnd()) m_batch->movePosition(QTextCursor::End);
    return true;
}

void CChatRichEdit::CloseBatch() {
    if (!m_batch) return;
    // A batch that brought more lines than the cap keeps replaces every old
    // line: they go in the same edit, and only the lines kept are laid out.
    if (document()->blockCount() - m_linesBeforeBatch >= uikit::kChatLinesKept) ApplyLineCap();
    m_batch->endEditBlock();
    m_batch.reset();
    // Otherwise the first lines go after the new ones are laid out: removing
    // them in the same edit would lay out every line again.
    ApplyLineCap();
    QTextCursor end(document());
    end.movePosition(QTextCursor::End);
    setTextCursor(end);
    if (m_scrollWhenLaidOut) {
        m_scrollWhenLaidOut = false;
        ScrollToEnd();
    }
}

void CChatRichEdit::ScrollToEnd() {
    if (m_batch) {
        m_scrollWhenLaidOut = true;
        return;
    }
    QScrollBar* bar = verticalScrollBar();
    bar->setValue(bar->maximum());
}

void CChatRichEdit::ApplyLineCap() {
    QTextDocument* doc = document();
    if (doc->blockCount() <= uikit::kChatLineCap) return;
    const int excess = doc->blockCount() - uikit::kChatLinesKept;
    // Whole first lines go, and the pictures they held with them.
    const QTextBlock keep = doc->findBlockByNumber(excess);
    QList<quint32> dropped;
    for (QTextBlock b = doc->begin(); b.isValid() && b != keep; b = b.next())
        ReleasePictures(b, dropped);
    QTextCursor c(doc);
    c.setPosition(keep.position(), QTextCursor::KeepAnchor);
    c.removeSelectedText();
    if (!dropped.isEmpty()) emit PicturesDropped(dropped);
}

void CChatRichEdit::ReleasePictures(const QTextBlock& block, QList<quint32>& values) {
    for (auto it = block.begin(); !it.atEnd(); ++it) {
        const QTextFragment frag = it.fragment();
        const QTextCharFormat format = frag.charFormat();
        if (!format.isImageFormat()) continue;
        m_pictures.Release(format.toImageFormat().name(), frag.length());
        if (const quint32 value = format.property(uikit::kPictureUserValue).value<quint32>())
            values.append(value);
    }
}

void CChatRichEdit::InsertAt(const QString& text, const QTextCharFormat& format, int position) {
    const bool atEnd = position < 0 || position > document()->characterCount() - 1;
    if (atEnd && JoinBatch()) {
        m_batch->insertText(text, format);
        return;
    }
    ApplyLineCap();
    QTextCursor c(document());
    if (position < 0 || position > document()->characterCount() - 1)
        c.movePosition(QTextCursor::End);
    else
        c.setPosition(position);
    c.insertText(text, format);
    ApplyLineCap();
    QTextCursor end(document());
    end.movePosition(QTextCursor::End);
    setTextCursor(end);
}

bool CChatRichEdit::AppendText(const QString& text, QColor color, int position) {
    InsertAt(text, PlainRun(color), position);
    return true;
}

bool CChatRichEdit::AppendLink(const QString& text) {
    // A run of its own: the format at the end may be a picture's, and link
    // words in a picture's format would count as that picture.
    QTextCharFormat f = PlainRun(QColor(Qt::blue));
    f.setAnchor(true);
    f.setAnchorHref(text);
    f.setFontPointSize(11.5);
    f.setFontUnderline(true);
    InsertAt(text, f, -1);
    return true;
}

bool CChatRichEdit::AppendFormatted(const QString& text, const QTextCharFormat& format) {
    InsertAt(text, format, -1);
    return true;
}

namespace {

QTextImageFormat PictureFormat(const uikit::CPictureStore::Use& picture, std::uint32_t userValue) {
    QTextImageFormat f;
    f.setName(picture.name);
    f.setWidth(picture.size.width());
    f.setHeight(picture.size.height());
    // Kept as an int: the document finds a format again by a hash that takes
    // an int's value but only the type name of an unsigned one, so every
    // picture would share one hash and each insertion compare all formats.
    f.setProperty(uikit::kPictureUserValue, QVariant::fromValue<int>(int(userValue)));
    return f;
}

} // namespace

bool CChatRichEdit::InsertImageFile(const QString& path, std::uint32_t userValue) {
    return InsertFile(path, userValue, false);
}

bool CChatRichEdit::AppendImageFile(const QString& path, std::uint32_t userValue) {
    return InsertFile(path, userValue, true);
}

bool CChatRichEdit::InsertFile(const QString& path, std::uint32_t userValue, bool atEnd) {
    if (path.isEmpty()) return false;
    const auto picture = m_pictures.Take(path);
    if (!picture) return false;
    InsertPicture(PictureFormat(*picture, userValue), atEnd);
    return true;
}

void CChatRichEdit::AppendBlankPicture(QSize size, std::uint32_t userValue) {
    InsertPicture(PictureFormat(m_pictures.TakeBlank(size), userValue), true);
}

void CChatRichEdit::InsertPicture(const QTextImageFormat& picture, bool atEnd) {
    if (atEnd && JoinBatch()) {
        m_batch->insertImage(picture);
        return;
    }
    ApplyLineCap();
    QTextCursor c = textCursor();
    if (atEnd) c.movePosition(QTextCursor::End);
    c.insertImage(picture);
    setTextCursor(c);
}

void CChatRichEdit::Clear() {
    // An open batch ends before its text goes.
    CloseBatch();
    selectAll();
    textCursor().removeSelectedText();
    m_pictures.ReleaseAll();
}

void CChatRichEdit::ClearAll() {
    CloseBatch();
    clear();
    m_pictures.ReleaseAll();
    ServePictures();
    QTextCursor c(document());
    setTextCursor(c);
}

void CChatRichEdit::OnCommand(int id) {
    switch (id) {
    case kUndo:
        undo();
        break;
    case kCut:
        cut();
        break;
    case kCopy:
        copy();
        break;
    case kPaste:
        paste();
        break;
    case kClear:
        textCursor().removeSelectedText();
        break;
    case kSelectAll:
        selectAll();
        break;
    case kFont: {
        QTextCursor c = textCursor();
        const QTextCharFormat current = c.hasSelection() ? c.charFormat() : currentCharFormat();
        bool ok = false;
        const QFont font = QFontDialog::getFont(&ok, current.font(), this);
        // Cancelling the font dialog changes nothing; cancelling the colour dialog still applies
        // the font and leaves the colour as it was.
        if (!ok) break;
        const QColor color = QColorDialog::getColor(current.foreground().color(), this);
        QTextCharFormat f;
        f.setFont(font);
        if (color.isValid()) f.setForeground(color);
        mergeCurrentCharFormat(f);
        break;
    }
    default:
        break;
    }
}

std::vector<uikit::PictureSpot> CChatRichEdit::Pictures() const {
    std::vector<uikit::PictureSpot> spots;
    for (QTextBlock b = document()->begin(); b.isValid(); b = b.next()) {
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextFragment frag = it.fragment();
            if (!frag.charFormat().isImageFormat()) continue;
            const QTextImageFormat f = frag.charFormat().toImageFormat();
            // Neighbouring pictures of equal format can share one fragment, each taking one
            // character, so every character gets its own spot.
            for (int i = 0; i < frag.length(); ++i) {
                QTextCursor c(document());
                c.setPosition(frag.position() + i);
                // cursorRect() gives viewport coordinates, which change with scrolling; the spots
                // are therefore worked out afresh for each mouse event and should not be kept.
                const QRect r = cursorRect(c);
                uikit::PictureSpot s;
                s.position = frag.position() + i;
                s.topLeft = r.topLeft();
                s.value = f.property(uikit::kPictureUserValue).value<quint32>();
                spots.push_back(s);
            }
        }
    }
    return spots;
}

std::optional<uikit::PictureSpot> CChatRichEdit::PictureAt(QPoint p, bool forClick) const {
    // HitPicture makes the same test, but testing here first saves walking the whole document.
    if (p.x() >= uikit::kPictureHitLimitX) return std::nullopt;
    return uikit::HitPicture(Pictures(), p, forClick);
}

void CChatRichEdit::mouseMoveEvent(QMouseEvent* event) {
    const QPoint p = event->position().toPoint();
    if (auto hit = PictureAt(p, false)) {
        m_rightClickedPicture = hit->value;
        m_hitPoint = viewport()->mapToGlobal(p);
        viewport()->setCursor(Qt::PointingHandCursor);
    } else {
        viewport()->setCursor(Qt::IBeamCursor);
    }
    QTextEdit::mouseMoveEvent(event);
}

void CChatRichEdit::mousePressEvent(QMouseEvent* event) {
    const QPoint p = event->position().toPoint();
    if (event->button() == Qt::LeftButton) {
        QTextEdit::mousePressEvent(event);
        if (auto hit = PictureAt(p, true)) {
            m_leftClickedPicture = hit->value;
            m_hitPoint = viewport()->mapToGlobal(p);
            emit PictureLeftClicked(hit->position);
        }
        return;
    }
    if (event->button() == Qt::RightButton) {
        m_rightPressOnPicture = false;
        // Keep the selection for the menu.
        if (textCursor().hasSelection()) return;
        if (auto hit = PictureAt(p, true)) {
            m_rightClickedPicture = hit->value;
            m_hitPoint = viewport()->mapToGlobal(p);
            m_rightPressOnPicture = true;
            emit PictureRightClicked(hit->position);
        }
        QTextEdit::mousePressEvent(event);
        // The box's own click: the window around it must not take it for a
        // click on its background (which opens the window's help menu).
        event->accept();
        return;
    }
    QTextEdit::mousePressEvent(event);
}

// The caller owns the returned menu. Each entry carries its command id as data, which the release
// handler passes to OnCommand.
QMenu* CChatRichEdit::BuildContextMenu() {
    auto* menu = new QMenu(this);
    QAction* copyItem = menu->addAction(QStringLiteral("复制"));
    copyItem->setData(int(kCopy));
    copyItem->setEnabled(textCursor().hasSelection());
    QAction* pasteItem = menu->addAction(QStringLiteral("粘贴"));
    pasteItem->setData(int(kPaste));
    pasteItem->setEnabled(canPaste());
    return menu;
}

void CChatRichEdit::mouseReleaseEvent(QMouseEvent* event) {
    const QPoint p = event->position().toPoint();
    if (event->button() == Qt::RightButton) {
        setFocus();
        // In a read-only box a picture's right click is the owner's, whose own
        // menu comes next; copy and paste would both be off there anyway.
        if (std::exchange(m_rightPressOnPicture, false) && isReadOnly()) {
            QTextEdit::mouseReleaseEvent(event);
            return;
        }
        std::unique_ptr<QMenu> menu(BuildContextMenu());
        if (QAction* chosen = menu->exec(event->globalPosition().toPoint()))
            OnCommand(chosen->data().toInt());
        QTextEdit::mouseReleaseEvent(event);
        return;
    }
    QTextEdit::mouseReleaseEvent(event);
    if (event->button() != Qt::LeftButton || anchorAt(p).isEmpty()) return;
    const QTextCursor at = cursorForPosition(p);
    const QTextBlock block = at.block();
    for (auto it = block.begin(); !it.atEnd(); ++it) {
        const QTextFragment frag = it.fragment();
        if (!frag.charFormat().isAnchor()) continue;
        if (at.position() < frag.position() || at.position() > frag.position() + frag.length())
            continue;
        emit LinkClicked(frag.position(), frag.position() + frag.length(), p);
        return;
    }
}

void CChatRichEdit::contextMenuEvent(QContextMenuEvent* event) {
    // The menu comes with the right button's release instead.
    event->accept();
}
