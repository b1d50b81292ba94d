#pragma once
// Lets the user tick roster buddies to invite into a multi-person chat, at
// most 20 participants in all.

#include "app/window_factory.h"
#include "uikit/image_list.h"
#include "uikit/skin_dialog.h"

#include <string>
#include <vector>

class IAppContext;
class QTreeWidget;
class QTreeWidgetItem;

class CInviteBuddyDlg : public CSkinDialog {
    Q_OBJECT
  public:
    explicit CInviteBuddyDlg(IAppContext& context, QWidget* parent = nullptr);
    ~CInviteBuddyDlg() override;

    // Filled by the caller before the run: the chat's participants.
    std::vector<std::string> m_participants;
    int m_participantCount = 0;
    // The answer: one entry per ticked buddy, in tree order.
    std::vector<InviteCandidate> m_invited;

    void FillTree();
    void OnOK();
    QTreeWidget* Tree() const { return m_tree; }

  protected:
    bool OnInitDialog() override;
    void paintEvent(QPaintEvent* event) override;

  private:
    void OnItemChanged(QTreeWidgetItem* item, int column);
    void OnExpandedChanged(QTreeWidgetItem* item);
    int TickedCount() const;

    QTreeWidget* m_tree = nullptr;
    CImageList m_images;
    bool m_filling = false;

    IAppContext& m_context;
};

constexpr int kIdInviteTree = 1236;
constexpr int kIdInviteClose = 1238;
constexpr int kGroupOpenPicture = 10;
constexpr int kGroupClosedPicture = 11;
