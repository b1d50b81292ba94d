#pragma once
// The gateways (QQ, MSN) by kind, as the library and the menus name them, and
// where each one's flags lie in the application object's four gateway bytes:
// QQ logged in, its companion, MSN logged in, its companion. Every reader and
// writer of those bytes goes through this one mapping.

constexpr int kGatewayMsn = 1;
constexpr int kGatewayQq = 3;

// The index of the gateway's logged-in flag; its companion is the next byte.
constexpr int GatewayFlagIndex(int kind) {
    return kind == kGatewayQq ? 0 : 2;
}
