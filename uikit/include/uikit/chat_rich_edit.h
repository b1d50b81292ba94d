#pragma once

#include "uikit/picture_store.h"

#include <QColor>
#include <QList>
#include <QPoint>
#include <QRect>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextEdit>
#include <cstdint>
#include <optional>
#include <vector>

class QMenu;
class QTextBlock;

namespace uikit {

constexpr int kChatLineCap = 500;
// Lines kept when the cap is passed. Dropping first lines lays out every line
// after them again, so the cap drops fifty at a time, once every few
// messages, instead of one or two at every append.
constexpr int kChatLinesKept = kChatLineCap - 50;
// Pictures at or right of this x are never hit.
constexpr int kPictureHitLimitX = 500;
// Text format property holding a picture's user value.
constexpr int kPictureUserValue = QTextFormat::UserProperty + 1;

// A picture of the text: its character position, its top-left in the view, its value.
struct PictureSpot {
    int position = 0;
    QPoint topLeft;
    std::uint32_t value = 0;
};

// While one lives, what is appended at the end of the chat text boxes is laid
// out, capped to its lines and scrolled once, when the last one ends: a burst
// of messages costs one layout per box, not one per run of text. UI thread.
class CAppendBatch {
  public:
    CAppendBatch();
    ~CAppendBatch();
    CAppendBatch(const CAppendBatch&) = delete;
    CAppendBatch& operator=(const CAppendBatch&) = delete;
};

// The first picture with a nonzero value whose box (16 x 16 for clicks, 30 x 16
// for pointer moves) holds the point.
std::optional<PictureSpot> HitPicture(const std::vector<PictureSpot>& spots, QPoint point,
                                      bool forClick);

} // namespace uikit

// The chat text box: coloured runs, links, pictures with a user value, a line
// cap, and a copy-and-paste menu. All text is inserted as plain text.
class CChatRichEdit : public QTextEdit {
    Q_OBJECT
  public:
    enum Command { kUndo = 101, kCut, kCopy, kPaste, kClear, kSelectAll, kFont };

    explicit CChatRichEdit(QWidget* parent = nullptr);
    ~CChatRichEdit() override;

    // Appends at the end (position -1) or inserts at a position, in "宋体" 10 pt.
    bool AppendText(const QString& text, QColor color, int position = -1);
    bool AppendLink(const QString& text);
    bool AppendFormatted(const QString& text, const QTextCharFormat& format);
    // Inserts a picture file at the selection; false for an empty path or a file
    // that cannot be decoded. A file is decoded once, whatever it is shown for.
    bool InsertImageFile(const QString& path, std::uint32_t userValue);
    // The same at the end of the text.
    bool AppendImageFile(const QString& path, std::uint32_t userValue);
    // A white picture of the size at the end (stands in for a missing file).
    void AppendBlankPicture(QSize size, std::uint32_t userValue);
    // Scrolls to the end of the text; in a batch, once it is laid out.
    void ScrollToEnd();
    void Clear();
    void ClearAll();
    void OnCommand(int id);

    std::vector<uikit::PictureSpot> Pictures() const;
    // The copy-and-paste menu for the current state; the caller owns it.
    QMenu* BuildContextMenu();

    std::uint32_t m_leftClickedPicture = 0;
    std::uint32_t m_rightClickedPicture = 0;
    QPoint m_hitPoint;

  signals:
    void PictureLeftClicked(int position);
    void PictureRightClicked(int position);
    void LinkClicked(int start, int end, QPoint position);
    // The nonzero user values of the pictures the line cap has just dropped.
    void PicturesDropped(const QList<quint32>& values);

  protected:
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

  private:
    void ApplyLineCap();
    void ReleasePictures(const QTextBlock& block, QList<quint32>& values);
    bool InsertFile(const QString& path, std::uint32_t userValue, bool atEnd);
    void InsertPicture(const QTextImageFormat& picture, bool atEnd);
    void ServePictures();
    // Whether an append goes into the open batch (opened for this box on its
    // first append).
    bool JoinBatch();
    void CloseBatch();
    friend class uikit::CAppendBatch;
    void InsertAt(const QString& text, const QTextCharFormat& format, int position);
    std::optional<uikit::PictureSpot> PictureAt(QPoint viewportPoint, bool forClick) const;

    // The last right press hit a picture (its click belongs to the owner).
    bool m_rightPressOnPicture = false;
    // The document's pictures: the document itself keeps none, so what the
    // line cap drops is freed.
    uikit::CPictureStore m_pictures;
    // Where a batch appends; set while one is open for this box.
    std::optional<QTextCursor> m_batch;
    int m_linesBeforeBatch = 0;
    bool m_scrollWhenLaidOut = false;
};
