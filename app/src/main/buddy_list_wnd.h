#pragma once
// The buddy list in the middle of the main window: a header per group and,
// under an expanded group, a row per buddy with face, name, mood phrase and
// terminal icon. It shows plain-text tips, opens chats on double-click, moves
// buddies between groups by dragging, and carries out the commands of the
// group and buddy menus. UI thread only.
//
// The list keeps no pointer into the roster across a rebuild: hover and
// selection are a group name and an identifier, found again when used, and a
// rebuild (Relayout after a roster change) clears them and any running drag.

#include "app/roster_model.h"
#include "main/buddy_list_rules.h"
#include "main/popup_menus.h"
#include "uikit/image_list.h"

#include <QElapsedTimer>
#include <QImage>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class CSkinScrollBar;
class CTipWnd;

constexpr int kIdBuddyList = 1238;
constexpr int kIdBuddyListScrollBar = 1235;

class CBuddyListWnd : public QWidget, public IMenuCommandTarget {
    Q_OBJECT
  public:
    explicit CBuddyListWnd(CRosterModel& roster, QWidget* parent = nullptr);
    ~CBuddyListWnd() override;

    // The face lists of the main window (small and large faces, index 9 the
    // offline face) and the application's four status image lists.
    void SetImageLists(const std::array<CImageList, 4>& statusImages, const CImageList& smallFaces,
                       const CImageList& largeFaces);
    // 1 small faces, 2 large faces.
    void SetMode(int mode);
    int Mode() const { return m_mode; }

    // After every roster change: rows, content height and the scroll bar.
    // A rebuild of the roster also forgets hover, selection and a drag.
    void Relayout();
    // The roster was rebuilt: hover, selection and a running drag go.
    void ForgetRows();

    // The selected buddy as the roster holds it now, or null.
    const BuddyRecord* SelectedBuddy() const;
    // Copies the selected buddy's identifier; -1 when none is selected.
    int GetSelectedId(std::string* id) const;
    void ClearSelection();

    // The commands of the group and buddy menus (and "显示大头像").
    void OnCommand(int id) override;
    // Shows the menu of a kind for this list (the program's popup menus;
    // tests record instead).
    using MenuShower = std::function<void(buddylist::MenuKind kind, CBuddyListWnd* list)>;
    void SetMenuShower(MenuShower shower) { m_showMenu = std::move(shower); }

    // For tests and the painting: the current layout and scroll position.
    const buddylist::Layout& CurrentLayout() const { return m_layout; }
    int ScrollPosition() const;
    bool IsDragging() const { return m_dragging; }
    // How long the button must be held before a move drags the selection.
    static constexpr int kDragDelayMs = 300;
    void SetDragDelay(int ms) { m_dragDelayMs = ms; }
    QString HoveredGroup() const { return m_hoverGroup; }
    const std::string& HoveredId() const { return m_hoverId; }
    QString TipTextAt(QPoint clientPoint) const;

  signals:
    // A double-click or "写信息" asks the main window to open the selection's
    // chat (the main window reads the selection).
    void OpenChatRequested();
    // A local roster edit that the library will not report (a group made or
    // removed without members): the main window rebuilds.
    void BuddyListChanged();

  protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void leaveEvent(QEvent* event) override;
    bool event(QEvent* event) override;

  private:
    struct Target {
        const GroupRecord* group = nullptr;
        const BuddyRecord* buddy = nullptr; // null on a header
    };
    Target TargetAt(QPoint clientPoint) const;
    bool Resolve(const buddylist::Row& row, GroupRecord** group, BuddyRecord** buddy) const;
    int DrawWidth() const;
    int RowHeight() const;
    const CImageList& Faces() const;
    void UpdateScrollBar();
    void ScrollSteps(int steps);
    void SetHover(const Target& target);
    void PaintHeader(QPainter& p, const GroupRecord& group, const QRect& r) const;
    void PaintRow(QPainter& p, const BuddyRecord& buddy, const QRect& r) const;
    void Drop(const BuddyRecord& buddy, const QString& targetGroup);
    int Box(const QString& text, unsigned type) const;
    void ShowMenu(buddylist::MenuKind kind);

    // Commands.
    void OnWriteMessage();
    void OnChatHistory();
    void OnDetails();
    void OnEditNickname();
    void OnMoveToGroup();
    void OnDeleteBuddy();
    void OnAddOrUnblock();
    void OnBlock();
    void OnBlog();
    void OnNewGroup();
    void OnDeleteGroup();
    void OnRenameGroup();
    void OnVoiceCall();

    CRosterModel& m_roster;
    QFont m_listFont;
    QImage m_blogMark;
    CImageList m_statusMarks;
    std::array<QImage, 2> m_toggle; // expanded, collapsed
    QImage m_iconPc, m_iconSms, m_iconWap, m_iconMobileVoice, m_iconMobile;
    std::array<CImageList, 4> m_statusImages;
    CImageList m_smallFaces;
    CImageList m_largeFaces;
    int m_mode = buddylist::kModeLarge;

    buddylist::Layout m_layout;
    CSkinScrollBar* m_scroll = nullptr;
    std::unique_ptr<CTipWnd> m_tip;

    // Hover: a header (group name, empty id) or a row (group and identifier).
    QString m_hoverGroup;
    std::string m_hoverId;
    bool m_hoverHeader = false;
    // The selection: a buddy row.
    QString m_selectedGroup;
    std::string m_selectedId;
    // Dragging the selection: starts the drag delay after the press.
    bool m_pressed = false;
    bool m_dragging = false;
    int m_dragDelayMs = kDragDelayMs;
    QElapsedTimer m_pressTime;
    // The group header last clicked (the group menus act on it).
    QString m_menuGroup;
    MenuShower m_showMenu;
};
