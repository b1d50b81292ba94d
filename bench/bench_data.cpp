/*
 * Builds the input the benchmarks run on and the agents that take it. A seeded generator is passed
 * from the stanza builders down to each message and its body, so the order of draws decides the
 * data. The sender numbers from 200 to 200 + kSenders - 1 tie the parts together: messages, the
 * roster given to new agents and the inbox records all use them. Agents start with callbacks that
 * do nothing, are brought to an open session by feeding them server text, and go back through
 * free_agent.
 */
#include "bench_data.h"

#include "vesksrc/vesk_agent.h"
#include "vesksrc/vesk_contacts.h"
#include "vesksrc/vesk_inbox.h"
#include "vesksrc/vesk_msg.h"
#include "vesksrc/vesk_port.h"
#include "vesksrc/vesk_session.h"
#include "vesksrc/vesk_util.h"

#include <iksemel.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <unistd.h>

namespace bench {

namespace {

// A small linear congruential generator: the same data on every run.
struct Rng {
    uint32_t state;
    uint32_t next() {
        state = state * 1664525u + 1013904223u;
        // The low bits of a generator modulo 2^32 repeat with short periods, so eight are dropped,
        // leaving values below 2^24.
        return state >> 8;
    }
    // n is the divisor and must be above 0. Up to 2^24 every value can be reached; the largest n
    // used here, 0xFFFFFF, just fits.
    int below(int n) { return static_cast<int>(next() % static_cast<uint32_t>(n)); }
};

// These go into the XML as they stand, so markup characters must already be written as entities; a
// raw ampersand would break the parse.
const char* const kWords[] = {"hello",
                              "meeting",
                              "tomorrow",
                              "at",
                              "the",
                              "office",
                              "please",
                              "send",
                              "me",
                              "file",
                              "thanks",
                              "ok",
                              "see",
                              "you",
                              "later",
                              "lunch?",
                              "where",
                              "are",
                              "\xe4\xbd\xa0\xe5\xa5\xbd", // ni hao
                              "\xe6\x98\x8e\xe5\xa4\xa9", // ming tian
                              "\xe8\xb0\xa2\xe8\xb0\xa2", // xie xie
                              "\xe5\xbc\x80\xe4\xbc\x9a", // kai hui
                              "&amp;",
                              "&lt;3",
                              "http://example.com/a?b=1"};
const char* const kFonts[] = {"SimSun", "Arial", "Microsoft YaHei", "Tahoma"};

std::string body(Rng& rng) {
    // Mostly short lines, now and then a paragraph.
    int words = rng.below(8) == 0 ? 20 + rng.below(60) : 2 + rng.below(12);
    std::string out;
    for (int i = 0; i < words; ++i) {
        if (i) out += ' ';
        out += kWords[rng.below(static_cast<int>(sizeof kWords / sizeof kWords[0]))];
    }
    return out;
}

// serial makes the id unique within a run of stanzas: 7 gives m7. The sender is one of the
// contacts that senders_roster lists.
std::string message(Rng& rng, int serial) {
    char head[160];
    int sender = 200 + rng.below(kSenders);
    snprintf(head, sizeof head, "<message from='%d@vesk/pc' to='100@vesk' type='chat' id='m%d'>",
             sender, serial);
    std::string s = head;
    s += "<body>" + body(rng) + "</body>";
    char style[128];
    snprintf(style, sizeof style, "<style>font=%s;size=%d;color=%d;b=%d;i=0;u=0</style>",
             kFonts[rng.below(4)], 9 + rng.below(6), rng.below(0xFFFFFF), rng.below(2));
    s += style;
    char thread[48];
    snprintf(thread, sizeof thread, "<thread>%d</thread>", 1 + rng.below(1000));
    s += thread;
    if (rng.below(4) == 0) {
        char delay[96];
        // Days stop at 28, so every month drawn gives a real date.
        snprintf(delay, sizeof delay,
                 "<x xmlns='jabber:x:delay' stamp='2024%02d%02dT%02d:%02d:%02d'/>",
                 1 + rng.below(12), 1 + rng.below(28), rng.below(24), rng.below(60), rng.below(60));
        s += delay;
    }
    s += "</message>";
    return s;
}

// Reports the full length as sent, so the agent sees no short or failed write.
int send_nothing(const char*, int, vesk_socket, const void*, int len, vesk_userdata) {
    return len;
}
void roster_nothing(vesk_contacts*, vesk_userdata) {}
void message_nothing(vesk_msg*, vesk_userdata) {}
void presence_nothing(int, int, vesk_contact*, vesk_userdata) {}
void event_nothing(int, void*, vesk_userdata) {}
void error_nothing(int, const char*, vesk_userdata) {}

// user is the counter sax_parse registers. Opening and self-closing tags count, closing ones do
// not, so a stanza gives 4, or 5 with its delay stamp.
int tag_hook(void* user, char*, char**, int type) {
    if (type != IKS_CLOSE) ++*static_cast<long*>(user);
    return IKS_OK;
}
int cdata_hook(void*, char*, size_t) {
    return IKS_OK;
}

} // namespace

// Stops once total is reached, so the text ends on a whole stanza and may run over by part of one.
// A total of 0 gives an empty string and a count of 0.
std::string message_stanzas(size_t total, int* count) {
    Rng rng{12345};
    std::string out;
    out.reserve(total + 1024);
    int n = 0;
    while (out.size() < total)
        out += message(rng, n++);
    if (count) *count = n;
    return out;
}

// Uses the seed of message_stanzas, hence the same sequence. The wrapper's 17 bytes count towards
// total, and the count is a multiple of per_answer.
std::vector<std::string> poll_answers(size_t total, int per_answer, int* count) {
    Rng rng{12345};
    std::vector<std::string> answers;
    size_t bytes = 0;
    int n = 0;
    while (bytes < total) {
        std::string a = "<jabber>";
        for (int i = 0; i < per_answer; ++i)
            a += message(rng, n++);
        a += "</jabber>";
        bytes += a.size();
        answers.push_back(std::move(a));
    }
    if (count) *count = n;
    return answers;
}

// groups divides and must not be 0. Contacts are dealt out in turn: of 5000 in 50 groups, numbers
// 0, 50, 100 and so on share Group 0, 100 in all. The jids never repeat and stay clear of the
// senders' numbers.
std::string roster_result(int n, int groups) {
    std::string out = "<iq type='result' id='jcl-1'><query xmlns='jabber:iq:roster'>";
    char item[256];
    for (int i = 0; i < n; ++i) {
        snprintf(item, sizeof item,
                 "<item jid='%d@vesk' name='Contact %d' subscription='both'>"
                 "<group>Group %d</group></item>",
                 10000 + i, i, i % groups);
        out += item;
    }
    out += "</query></iq>";
    return out;
}

namespace {

vesk_agent* quiet_agent() {
    vesk_agent* a = nullptr;
    if (vesk_agent_init(&a) != 0) abort();
    vesk_agent_set_send_cb(a, send_nothing);
    vesk_agent_set_roster_cb(a, roster_nothing);
    vesk_agent_set_message_cb(a, message_nothing);
    vesk_agent_set_presence_cb(a, presence_nothing);
    vesk_agent_set_event_cb(a, event_nothing);
    vesk_agent_set_error_cb(a, error_nothing);
    return a;
}

std::string senders_roster() {
    std::string roster = "<iq type='result' id='jcl-9'><query xmlns='jabber:iq:roster'>";
    for (int i = 0; i < kSenders; ++i)
        roster += "<item jid='" + std::to_string(200 + i) + "@vesk' subscription='both'/>";
    return roster + "</query></iq>";
}

void feed(vesk_agent* a, const std::string& text) {
    vesk_agent_recv(a, text.data(), static_cast<int>(text.size()));
}

} // namespace

// The length is in bytes, not characters: the two characters of ni hao count as 6.
std::string http_response(const std::string& body) {
    return "HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\nContent-Length: " +
           std::to_string(body.size()) + "\r\n\r\n" + body;
}

// The stream element is left open because the stanzas fed later are its children, so it must come
// before the roster. The identity matches the address the stanzas are sent to.
vesk_agent* stream_agent() {
    vesk_agent* a = quiet_agent();
    if (vesk_agent_set_identity(a, "100", nullptr) != 0) abort();
    feed(a, "<?xml version='1.0'?><stream:stream xmlns='jabber:client' "
            "xmlns:stream='http://etherx.jabber.org/streams' id='s1' from='vesk'>");
    feed(a, senders_roster());
    return a;
}

// Mode and server address are set ahead of the login. The first response brings the session id,
// the second the roster; an agent left without an id aborts the run.
vesk_agent* http_agent() {
    vesk_agent* a = quiet_agent();
    vesk_agent_set_http_mode(a, 1);
    vesk_agent_set_server_address(a, "10.9.8.7", 8000);
    if (vesk_agent_login(a, "100", "secret", "1.0", 0) != 0) abort();
    vesk_agent_tick(a);
    feed(a, http_response("<jabber><sid>S1</sid><id>0123456789abcdef0123456789abcdef</id>"
                          "</jabber>"));
    feed(a, http_response("<jabber>" + senders_roster() + "</jabber>"));
    if (!vesk_agent_get_sid(a)[0]) abort();
    return a;
}

void free_agent(vesk_agent* agent) {
    vesk_agent_free(agent);
}

// Every twentieth record, from i = 0, is a finished voice message. Records arrive one second apart
// and were sent 0 to 99 seconds earlier, so sent times need not rise with arrival.
void fill_inbox(vesk_inbox* inbox, int n) {
    Rng rng{777};
    for (int i = 0; i < n; ++i) {
        auto* m = static_cast<vesk_msg*>(vesk_port_calloc(sizeof(vesk_msg)));
        char sender[32];
        snprintf(sender, sizeof sender, "%d@vesk", 200 + rng.below(kSenders));
        m->sender = vesk_strdup(sender);
        m->recv_time = 1700000000u + static_cast<uint32_t>(i);
        m->sent_time = m->recv_time - static_cast<uint32_t>(rng.below(100));
        m->flags = VESK_MSG_READ;
        if (i % 20 == 0) {
            m->kind = VESK_MSG_KIND_VOICE_COMPLETE;
            m->length = static_cast<uint16_t>(100 + rng.below(6000));
            m->session_id = static_cast<uint32_t>(i);
            m->message_id = static_cast<uint32_t>(rng.below(65536));
            char path[48];
            snprintf(path, sizeof path, "data/%u_%u.amr", m->session_id, m->message_id);
            m->text = vesk_strdup(path);
            m->body = vesk_strdup("");
        } else {
            m->kind = VESK_MSG_KIND_TEXT;
            m->body = vesk_strdup(body(rng).c_str());
        }
        if (vesk_inbox_add(inbox, m) != 1) abort();
    }
}

// piece must be above 0 or the loop never advances. The last piece is the remainder: 20000 bytes
// by 8192 go as 8192, 8192 and 3616.
long sax_parse(const std::string& data, size_t piece) {
    long tags = 0;
    iksparser* p = iks_sax_new(&tags, tag_hook, cdata_hook);
    for (size_t at = 0; at < data.size(); at += piece) {
        size_t n = data.size() - at < piece ? data.size() - at : piece;
        if (iks_parse(p, data.data() + at, n, 0) != IKS_OK) abort();
    }
    iks_parser_delete(p);
    return tags;
}

const std::string& scratch_dir() {
    static std::string dir = [] {
        char name[] = "/tmp/vesk-bench-XXXXXX";
        if (!mkdtemp(name)) abort();
        std::string d = name;
        // The exit handler captures nothing, so it needs a static. It cannot use dir, whose
        // construction ends after the handler is registered and which is therefore destroyed
        // before it runs; keep is complete earlier and outlives it. abort skips exit handlers, so
        // the folder then stays.
        static std::string keep = d;
        atexit([] { std::filesystem::remove_all(keep); });
        return d;
    }();
    return dir;
}

} // namespace bench
