/*
 * Tells whether a session name is the own number followed by '-', like "1001-7" for "1001".
 */
#include "app/session_name.h"

bool IsOwnSessionName(std::string_view sessionName, std::string_view ownNumber) {
    if (ownNumber.empty() || sessionName.size() <= ownNumber.size()) return false;
    return sessionName.substr(0, ownNumber.size()) == ownNumber &&
           sessionName[ownNumber.size()] == '-';
}
