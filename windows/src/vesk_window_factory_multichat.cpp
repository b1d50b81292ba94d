// The factory's multi-person chat windows and the chat history.
#include "windows/vesk_window_factory.h"

#include "history/chat_history_dlg.h"

IMultiChatWindow* CVeskWindowFactory::CreateMultiChatWindow(const std::string& clusterId,
                                                            bool createdByMe) {
    (void)clusterId;
    (void)createdByMe;
    return nullptr;
}

void CVeskWindowFactory::OpenChatHistory(const std::string& buddyId) {
    CChatHistoryDlg::Open(buddyId);
}
