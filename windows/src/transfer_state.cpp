/*
 * Defines the one process-wide busy flag, which starts as false.
 */
#include "windows/transfer_state.h"

std::atomic<bool> g_transferBusy{false};
