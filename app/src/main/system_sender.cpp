#include "main/system_sender.h"

#include "vesksrc/vesk_msg.h"

bool IsSystemSenderId(const std::string& sender) {
    if (sender.rfind("vesk", 0) != 0) return false;
    const size_t at = sender.find('@');
    if (at == std::string::npos) return true;
    // The resource after the domain does not matter.
    const std::string domain = sender.substr(at + 1, sender.find('/', at) - at - 1);
    return domain == "vesk";
}

bool IsSystemSender(const vesk_msg* msg) {
    if (!msg) return false;
    constexpr int kNotTheService =
        VESK_MSG_ROOM | VESK_MSG_GROUPCHAT | VESK_MSG_OUTSIDE | VESK_MSG_CLUSTER | VESK_MSG_OWN;
    if (vesk_msg_get_flag(msg) & kNotTheService) return false;
    return IsSystemSenderId(vesk_msg_get_sender(msg));
}
