#include "app/system_sender.h"

#include "vesksrc/vesk_msg.h"

bool IsSystemSenderId(std::string_view sender) {
    // The part after the slash does not count: "vesk1@vesk/x" passes, "vesk1@other" does not.
    const size_t slash = sender.find('/');
    if (slash != std::string_view::npos) sender = sender.substr(0, slash);
    if (sender.substr(0, 4) != "vesk") return false;
    const size_t at = sender.find('@');
    if (at == std::string_view::npos) return true;
    return sender.substr(at + 1) == "vesk";
}

bool IsSystemSender(int flags, std::string_view sender) {
    if (flags & (VESK_MSG_ROOM | VESK_MSG_GROUPCHAT | VESK_MSG_CLUSTER)) return false;
    return IsSystemSenderId(sender);
}
