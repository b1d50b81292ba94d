#pragma once
// Who counts as the service itself: the sender of system notices, which stay
// unread until opened and may offer an upgrade.

#include <string>

struct vesk_msg;

// A service identifier: "vesk..." without a domain, or with the domain "vesk"
// exactly; never a gateway address ("@msn.vesk", "@qq.vesk").
bool IsSystemSenderId(const std::string& sender);
// The message's sender is the service: a service identifier, and not the
// nickname of someone in a room or a group (whose sender field holds it).
bool IsSystemSender(const vesk_msg* msg);
