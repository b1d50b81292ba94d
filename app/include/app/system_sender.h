#pragma once
// Who counts as the service itself when it sends a notice: the routing keeps
// such messages unread for the system-message window, and only they may offer
// an update. The rule is written once, here.

#include <string_view>

// A service identifier: it begins with "vesk" and has no domain, or its domain
// is exactly "vesk" (a resource after '/' does not count). Gateway addresses
// ("…@msn.vesk", "…@qq.vesk") and other domains never are.
bool IsSystemSenderId(std::string_view sender);

// A message of these flags (VESK_MSG_*) and sender comes from a service
// identifier and is not a chat-room, group chat or cluster message (their
// sender field holds a member's nickname, which anybody can choose).
bool IsSystemSender(int flags, std::string_view sender);
