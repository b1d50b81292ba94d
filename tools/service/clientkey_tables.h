#pragma once
// Which characters of the service's text make a client's key. These tables are
// what the service and its clients share; a client with other tables cannot
// log in over the key-checked stream.

#include <array>

namespace svc {

inline constexpr std::array<std::array<int, 32>, 3> kKeyPositions{{
    {14, 12, 30, 1, 5, 18, 20, 11, 0, 9, 29, 26, 25, 3, 27, 22,
     16, 17, 10, 28, 19, 13, 7, 2, 6, 4, 24, 31, 21, 23, 8, 15},
    {13, 3, 4, 11, 8, 29, 2, 5, 18, 1, 26, 31, 25, 19, 9, 20,
     6, 12, 0, 30, 21, 15, 14, 24, 28, 27, 23, 17, 22, 10, 7, 16},
    {5, 12, 4, 24, 9, 21, 18, 30, 29, 28, 2, 11, 8, 0, 20, 27,
     6, 26, 31, 17, 7, 13, 23, 3, 15, 1, 16, 22, 25, 14, 19, 10},
}};

} // namespace svc
