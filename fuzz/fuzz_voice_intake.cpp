// Voice datagrams from the network while a voice message is received: the
// input is a run of records (a flag byte, a 16-bit length, the datagram). The
// flag's low bit says whether it came from the voice server or the relay;
// the next bit sends it from a stranger instead.
#include "agent_fixture.h"
#include "fuzz_support.h"

#include "vesksrc/vesk_port.h"
#include "vesksrc/vesk_voice.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzsupport::enter_work_dir();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    vesk_agent* a = fuzzsupport::make_agent(false);
    if (!a) return 0;
    vesk_agent_set_session_id(a, 77);
    vesk_agent_set_audio_server(a, "10.0.0.5", 9000);
    vesk_agent_set_udp_socket(a, 7);

    fuzzsupport::Input in{data, size};
    vesk_agent_set_conn_mode(a, in.byte() & 1);
    auto* msg = static_cast<vesk_msg*>(vesk_port_calloc(sizeof(vesk_msg)));
    msg->kind = VESK_MSG_KIND_VOICE;
    msg->session_id = 300;
    msg->message_id = 40;
    if (vesk_agent_voice_queue(a, msg, "10.0.0.9", 7000) != 0) abort();
    while (in.n > 0) {
        uint8_t flag = in.byte();
        std::vector<uint8_t> d = in.take(in.u16() % (VESK_VOICE_DATAGRAM_MAX + 64));
        const char* host = flag & 2 ? "10.0.0.66" : (flag & 1 ? "10.0.0.5" : "10.0.0.9");
        int port = flag & 1 ? 9000 : 7000;
        vesk_agent_parsez(a, d.data(), static_cast<int>(d.size()), host, port);
    }
    vesk_agent_voice_detach(a, msg);
    vesk_msg_destroy(msg);
    vesk_agent_free(a);
    return 0;
}
