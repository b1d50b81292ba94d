#pragma once
// What the benchmarks feed the library: a session's message stanzas, roster
// results, inbox records and voice datagrams, built once and deterministic.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct vesk_agent;
struct vesk_inbox;

namespace bench {

constexpr size_t kPiece = 8 * 1024;
constexpr int kSenders = 50;

// Message stanzas from kSenders contacts, with bodies of mixed length and
// script, font styles, threads and, for one in four, a delay stamp; about
// total bytes. count gets the number of stanzas.
std::string message_stanzas(size_t total, int* count);
// The same stanzas cut into HTTP poll answers of per_answer stanzas each.
std::vector<std::string> poll_answers(size_t total, int per_answer, int* count);
// A roster result of n contacts spread over groups.
std::string roster_result(int n, int groups);

// An agent with the stream open and every callback set to do nothing, its
// roster holding the senders of message_stanzas.
vesk_agent* stream_agent();
// The same in HTTP session mode, logged in with a session id.
vesk_agent* http_agent();
// An HTTP response carrying body.
std::string http_response(const std::string& body);
void free_agent(vesk_agent* agent);

// Fills the inbox with n stored messages of the kinds a session keeps.
void fill_inbox(vesk_inbox* inbox, int n);

// Runs iksemel's SAX parser over the pieces with empty hooks: the floor of
// any stanza intake. Returns the number of start tags seen.
long sax_parse(const std::string& data, size_t piece);

// A folder for written files, removed at exit.
const std::string& scratch_dir();

} // namespace bench
