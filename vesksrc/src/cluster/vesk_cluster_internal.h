#pragma once
// Pieces of the group module shared by its source files.

#include "vesksrc/vesk_cluster.h"

// Destroys every message of the cluster and empties its array.
void vesk_cluster_clear_messages(vesk_cluster* cluster);

// Agent event code of a request to join one of the user's clusters.
constexpr int VESK_CLUSTER_AGENT_JOIN_REQUEST = 3;

// Hands an event to the agent's event callback, when both are there.
void vesk_cluster_agent_event(vesk_clusterlist* list, int code, void* data);
