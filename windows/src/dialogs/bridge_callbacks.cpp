/*
 * Only returns the bridge's handlers, so callers need no bridge header.
 */
#include "dialogs/bridge_callbacks.h"

#include "app/callback_bridge.h"

vesk_search_cb SearchResultCallback() {
    return OnSearchResult;
}
vesk_vcard_cb BuddyInfoCallback() {
    return OnBuddyInfoResult;
}
