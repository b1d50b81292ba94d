// The factory's multi-person chat windows and the chat history.
#include "windows/vesk_window_factory.h"

#include "app/app_context.h"
#include "app/session_name.h"
#include "history/chat_history_dlg.h"
#include "multichat/multichat_dlg.h"

IMultiChatWindow* CVeskWindowFactory::CreateMultiChatWindow(const std::string& clusterId,
                                                            bool createdByMe) {
    (void)createdByMe; // decided here by the one rule of own session names
    if (clusterId.empty()) return nullptr;
    const bool own = IsOwnSessionName(clusterId, Context().AccountNumber());
    // Its own window on the desktop; it deletes itself when closed.
    return new CMultiChatDlg(Context(), clusterId, own, nullptr);
}

void CVeskWindowFactory::OpenChatHistory(const std::string& buddyId) {
    CChatHistoryDlg::Open(m_context, buddyId);
}
