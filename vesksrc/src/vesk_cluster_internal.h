#pragma once
// Pieces of the group module shared by its source files.

#include "vesksrc/vesk_cluster.h"

// Destroys every message of the cluster and empties its array.
void vesk_cluster_clear_messages(vesk_cluster* cluster);
