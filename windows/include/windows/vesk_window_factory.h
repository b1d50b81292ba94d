#pragma once
// The program's windows as the application core opens them.

#include "app/window_factory.h"

#include <QPointer>

class CFindBuddyDlg;
class IAppContext;

class CVeskWindowFactory : public CWindowFactory {
  public:
    // Every window it makes is given the context.
    explicit CVeskWindowFactory(IAppContext& context);
    ~CVeskWindowFactory() override;

    // The chat window and what its workers post.
    std::unique_ptr<IChatWindow> CreateChatWindow(const BuddyRecord& buddy) override;
    bool ForwardEvent(CAppEvent& event) override;
    QWidget* OpenEmoticonPicker(QWidget* owner, QPoint anchor,
                                std::function<void(const QString& picture)> picked) override;
    void StopWorkers() override;

    // The multi-person chat and the chat history.
    IMultiChatWindow* CreateMultiChatWindow(const std::string& clusterId,
                                            bool createdByMe) override;
    void OpenChatHistory(const std::string& buddyId) override;

    std::optional<QString> RunSmsQuiet(QWidget* parent, const QString& choice) override;
    std::unique_ptr<IUpdateProgressDialog> CreateUpdateProgressDialog(QWidget* parent) override;

    // Buddy dialogs, the search and the profile.
    int RunBuddyRequest(const std::string& requester, const QString& text) override;
    std::optional<AddBuddyInput> RunAddBuddy(QWidget* parent,
                                             const QString& number = QString()) override;
    bool RunInviteBuddies(const std::vector<std::string>& participants, int participantCount,
                          std::vector<InviteCandidate>* invited) override;
    bool RunGroupEdit(GroupEditInput* io) override;
    void RunBuddyInfo(const std::string& buddyId, const QString& groupName) override;
    void DeliverBuddyProfile(const BuddyProfilePayload& profile) override;
    void OwnProfileChanged() override;
    void ShowFindBuddy(QWidget* parent, int searchMode) override;
    void RunFindBuddy(QWidget* parent, int searchMode) override;
    void ShowSearchResults(const SearchPage& page) override;
    void HideSearchWindows() override;

    // Settings, gateway login, password, SMS invitation and information.
    bool RunSettings(QWidget* parent, int page, bool* leftPage = nullptr) override;
    std::optional<GatewayLoginInput> RunGatewayLogin(QWidget* parent, int kind) override;
    std::optional<QString> RunChangePassword(QWidget* parent) override;
    void RunSmsInvite(QWidget* parent) override;
    void ShowInfo(QWidget* parent, InfoPage page) override;

    // The main window's own find window while it exists.
    CFindBuddyDlg* FindWindow() const;

    IAppContext& Context() const { return m_context; }

  private:
    IAppContext& m_context;
    QPointer<CFindBuddyDlg> m_findDlg;
    QPointer<CFindBuddyDlg> m_modalFindDlg;
};
