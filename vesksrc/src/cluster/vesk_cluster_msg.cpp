// Messages filed with their cluster.
#include "vesk_cluster_internal.h"

#include <cstring>

#include "vesksrc/vesk_log.h"
#include "vesksrc/vesk_msg.h"

void vesk_cluster_clear_messages(vesk_cluster* cluster) {
    for (int i = 0; i < cluster->messages.count; ++i) {
        auto* msg = static_cast<vesk_msg*>(vesk_ptrarray_get(&cluster->messages, i));
        VESK_LOG("vesk_msg_destroy: %s:%d\n", __FILE__, __LINE__);
        vesk_msg_destroy(msg);
    }
    cluster->messages.count = 0;
    cluster->messages.head = 0;
}

int vesk_cluster_file_message(vesk_clusterlist* list, vesk_msg* msg) {
    if (!list || !msg || !(msg->flags & VESK_MSG_CLUSTER)) return 0;
    vesk_cluster* cluster = nullptr;
    if (msg->sender && msg->sender[0]) {
        cluster = vesk_cluster_find(list, msg->sender);
        if (!cluster) return 0;
        if (cluster->first && cluster->first->jid &&
            std::strcmp(cluster->first->jid, msg->sender) == 0)
            msg->flags |= VESK_MSG_OWN;
    } else {
        for (int i = 0; i < msg->receiver_count && !cluster; ++i)
            if (msg->receivers && msg->receivers[i])
                cluster = vesk_cluster_find(list, msg->receivers[i]);
        if (!cluster) return 0;
        // Before the member list arrived the user's own address is unknown:
        // the message keeps no sender rather than borrowing one.
        if (cluster->first && cluster->first->jid) vesk_msg_set_sender(msg, cluster->first->jid);
    }
    if (vesk_ptrarray_append(&cluster->messages, msg) != 0) return 0;
    if (list->on_cluster) list->on_cluster(cluster, VESK_CLUSTER_EV_MESSAGE, msg, list->user_data);
    return 1;
}
