#include "dialogs/bridge_callbacks.h"

namespace {

// Stand-ins until the core's bridge provides the callbacks.
void DropSearchResult(void*, vesk_userdata) {}
void DropBuddyInfo(void*, vesk_userdata) {}

} // namespace

vesk_search_cb SearchResultCallback() {
    return DropSearchResult;
}
vesk_vcard_cb BuddyInfoCallback() {
    return DropBuddyInfo;
}
