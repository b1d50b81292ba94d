// The factory's chat windows and the events their workers post.
#include "windows/vesk_window_factory.h"

#include "chat/chat_dlg.h"
#include "chat/emoticon_dlg.h"
#include "chat/transfer.h"
#include "dialogs/portrait_upload.h"
#include "voice/voice_file_player.h"

std::unique_ptr<IChatWindow> CVeskWindowFactory::CreateChatWindow(const BuddyRecord& buddy) {
    return std::make_unique<CChatDlg>(Context(), buddy);
}

bool CVeskWindowFactory::ForwardEvent(CAppEvent& event) {
    return CTransferCenter::Instance().HandleEvent(event);
}

QWidget* CVeskWindowFactory::OpenEmoticonPicker(QWidget* owner, QPoint anchor,
                                                std::function<void(const QString&)> picked) {
    IAppContext& context = Context();
    CEmoticonDlg* picker = OpenFacePicker(context, owner, anchor);
    if (!picker) return nullptr;
    QObject::connect(
        picker, &CEmoticonDlg::Picked, picker,
        [&context, picker, picked](bool chosen) {
            const QString picture = chosen ? picker->GetSelectedPath() : QString();
            CloseFacePicker(context);
            if (picked) picked(picture);
        },
        Qt::QueuedConnection);
    return picker;
}

// Also called by the factory's destructor. Transfers are stopped first, then the portrait upload
// is joined, then voice playback ends.
void CVeskWindowFactory::StopWorkers() {
    CTransferCenter::Instance().StopAll();
    JoinPortraitUpload();
    VoicePlayback().Stop(0);
}
