#pragma once
// Names of multi-person sessions. The agent makes the name of a session the
// user starts from the own number, "-", the time and a counter; a session
// somebody else started carries his name for it in every message.

#include <string_view>

// The session is the user's own: its name is the own number (without domain)
// followed by "-". A peer whose number merely begins with the own digits, or a
// name that carries the number with its domain, is not.
bool IsOwnSessionName(std::string_view sessionName, std::string_view ownNumber);
