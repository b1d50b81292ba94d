#pragma once
// The kinds and flag bits of a message as InboxMessage carries them: the
// library's own numbers, for the code that does not include the library.

constexpr int kMsgKindOther = 0;
constexpr int kMsgKindText = 1;
constexpr int kMsgKindAmr = 3;
constexpr int kMsgKindGsm = 4;
constexpr int kMsgKindQcp = 5;
constexpr int kMsgKindMp3 = 6;
constexpr int kMsgKindGif = 7;
constexpr int kMsgKindPng = 8;
constexpr int kMsgKindJpg = 9;
constexpr int kMsgKindVoice = 10;         // announced voice message
constexpr int kMsgKindVoiceComplete = 11; // its audio has been received
constexpr int kMsgKind3gp = 12;
constexpr int kMsgKindMp4 = 13;
constexpr int kMsgKindBmp = 14;
constexpr int kMsgKindTxt = 15;

constexpr int kMsgFlagOwn = 1;  // the user's own message
constexpr int kMsgFlagRead = 4; // the user has opened it
