#pragma once
// The callback bridge's per-request callbacks the dialogs hand to the library:
// the search answer and a buddy's profile, both posted to the main window.

#include "vesksrc/vesk_types.h"

vesk_search_cb SearchResultCallback();
vesk_vcard_cb BuddyInfoCallback();
