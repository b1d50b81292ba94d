#include "windows/vesk_window_factory.h"

#include "chat/chat_dlg.h"
#include "chat/transfer.h"
#include "chat/voice_playback.h"

CVeskWindowFactory::CVeskWindowFactory() = default;

CVeskWindowFactory::~CVeskWindowFactory() {
    StopWorkers();
}

std::unique_ptr<IChatWindow> CVeskWindowFactory::CreateChatWindow(const BuddyRecord& buddy) {
    return std::make_unique<CChatDlg>(buddy);
}

bool CVeskWindowFactory::ForwardEvent(CAppEvent& event) {
    return CTransferCenter::Instance().HandleEvent(event);
}

void CVeskWindowFactory::StopWorkers() {
    CTransferCenter::Instance().StopAll();
    VoicePlayback().Stop(0);
}
