#pragma once
// One page of search results: ten slots, a slot whose identifier is empty
// holds nobody. Texts are UTF-8 copies of the library's answer.

#include <array>
#include <string>

struct SearchSlot {
    std::string jid; // with domain
    std::string nickname;
    std::string sex;
    std::string area;
    int age = 0;
    int online = 0;
    int portrait = 0;
};

constexpr int kSearchPageSlots = 10;
using SearchPage = std::array<SearchSlot, kSearchPageSlots>;
