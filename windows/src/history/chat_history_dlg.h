#pragma once
// The chat history: a tree of the roster's groups and buddies, the list of
// the marked buddy's messages from the library's inbox, and a box below it
// with the selected message. From here the user plays stored voice
// messages, opens or fetches received files, exports the history of a buddy
// or a group to a text file and deletes a buddy's history.
//
// A window of its own (no parent, not modal, so the main window stays
// usable), opened once: a second request only brings it to the front.

#include "chat/chat_window_parts.h"
#include "chat/transfer.h"
#include "history/history_rules.h"
#include "uikit/image_list.h"
#include "uikit/skin_dialog.h"

#include <QPointer>
#include <QString>

#include <functional>
#include <optional>
#include <string>

class CChatRichEdit;
class IAppContext;
class CSkinButton;
class CSkinListCtrl;
class QTreeWidget;
class QTreeWidgetItem;

enum HistoryControl {
    kIdHistoryMinimize = 1051,
    kIdHistoryClose = 1052,
    kIdHistoryTree = 1116,
    kIdHistoryList = 1117,
    kIdHistoryMessage = 1118,
};

class CChatHistoryDlg : public CSkinDialog {
    Q_OBJECT
  public:
    explicit CChatHistoryDlg(IAppContext& context, QWidget* parent = nullptr);
    ~CChatHistoryDlg() override;

    // The program's one history window, made and shown with the buddy marked
    // the first time, only shown and raised while it is open.
    static CChatHistoryDlg* Open(IAppContext& context, const std::string& buddyId);
    static CChatHistoryDlg* Instance();

    // The buddy whose messages are listed (full identifier); set before the
    // window is first shown, then by the tree.
    std::string m_selectedId;

    void FillFriendTree();
    void FillMessageList();
    // Empties the display of every open chat window with the selected buddy.
    void ClearChatDisplays();
    void OnExport();
    void OnDeleteHistory();
    void OnCommand(int id);
    // Shows the row's message in the box below the list.
    void ShowSelectedMessage(int row);
    // A double click on a row: by its category, play or open, then show.
    void OpenMessage(int row);

    // Tree and list as the user sees them (tests look at them).
    QTreeWidget* Tree() const { return m_tree; }
    CSkinListCtrl* List() const { return m_list; }
    CChatRichEdit* MessageEdit() const { return m_messageBox; }
    // The tree item the next export is about (last clicked or right-clicked).
    QTreeWidgetItem* ContextItem() const { return m_contextItem; }
    // The buddy item that carries the mark, or null.
    QTreeWidgetItem* MarkedItem() const;
    // The export text for a tree item (empty for none).
    QString BuildExportText(QTreeWidgetItem* item) const;
    // The message of a row as the inbox has it now; nothing once it is gone.
    std::optional<InboxMessage> RowMessage(int row) const;
    const HistoryLayout& Layout() const { return m_layout; }

    // The save dialog of the export (tests replace it): the chosen path or empty.
    using SaveChooser = std::function<QString(const QString& suggestion)>;
    static void SetSaveChooser(SaveChooser chooser);

    // The job of the fetch this window started while it runs, or 0. The
    // fetch outlives the window: its file is opened when it has come.
    uint32_t DownloadJob() const;

  public:
    void reject() override;

  protected:
    bool OnInitDialog() override;
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

  private:
    void BuildControls();
    void PlaceControls();
    void OnTreeSelChanged();
    void OnTreeRClick(QPoint at);
    void SelectTreeItem(QTreeWidgetItem* item);
    void SetMark(QTreeWidgetItem* item);
    void UpdateBuddyIcon(QTreeWidgetItem* item);
    void PlayOrOpen(const InboxMessage& message);
    void PlayOrStop(const QString& path);
    QString ChooseExportPath();

    IAppContext& m_context;
    QTreeWidget* m_tree = nullptr;
    CSkinListCtrl* m_list = nullptr;
    CChatRichEdit* m_messageBox = nullptr;
    CSkinButton* m_minimize = nullptr;
    CSkinButton* m_close = nullptr;
    CImageList m_treeImages;
    CImageList m_listImages;
    HistoryLayout m_layout;
    CResizableFrames m_frames;

    // The mark goes by identifier: the buddy item whose identifier this is.
    std::string m_markedId;
    QTreeWidgetItem* m_contextItem = nullptr;
    QString m_exportText;
    bool m_filling = false;
    uint32_t m_downloadJob = 0;
};
