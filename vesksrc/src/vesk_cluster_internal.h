#pragma once
// Pieces of the group module shared by its source files.

#include "vesksrc/vesk_cluster.h"

char* vesk_cluster_strdup(const char* text);
int vesk_cluster_message_append(vesk_cluster* cluster, vesk_msg* msg);
void vesk_cluster_clear_messages(vesk_cluster* cluster);
