#pragma once
// Command ids of the popup menus and of the main window's buttons. A menu id
// means something only together with the window that showed the menu: 32810
// is the self-service portal in the main window and "删除" of an attachment in
// a chat window, 32811 the about box there and "打开" here, 32802 "解除黑名单"
// or "加为好友" by the buddy-list menu that offered it.

// Main window buttons.
constexpr int kIdMenuButton = 1013;
constexpr int kIdMainMinimize = 1014;
constexpr int kIdMainClose = 1016;
constexpr int kIdAddBuddyButton = 1018;
constexpr int kIdFindBuddyButton = 1019;
constexpr int kIdInviteButton = 1020;
constexpr int kIdFateSearchButton = 1021;
constexpr int kIdSendButton = 1026;
constexpr int kIdFontButton = 1027;
constexpr int kIdEmoticonButton = 1028;
constexpr int kIdSendFileButton = 1029;
constexpr int kIdOpenChatButton = 1031;
constexpr int kIdNewMessageButton = 1032;
constexpr int kIdHomePageButton = 1134;
constexpr int kIdSettingsButton = 1185;
constexpr int kIdMoodCombo = 1229;

// Main, tray, status and drift menus.
constexpr int kCmdSystemSettings = 32771;
constexpr int kCmdPersonalSettings = 32772;
constexpr int kCmdChangePassword = 32773;
constexpr int kCmdPagePasswordProtection = 32774;
constexpr int kCmdPageClientDownload = 32775;
constexpr int kCmdLogout = 32776;
constexpr int kCmdExit = 32777;
constexpr int kCmdHideDrift = 32783;
constexpr int kCmdShowMain = 32784;
constexpr int kCmdMsnLogout = 32786;
constexpr int kCmdQqLogout = 32788;
constexpr int kCmdStatusOnline = 32789;
constexpr int kCmdStatusAway = 32790;
constexpr int kCmdStatusBusy = 32791;
constexpr int kCmdStatusInvisible = 32792;
constexpr int kCmdShowNewestUnread = 32800;
constexpr int kCmdPageRegistration = 32801;
constexpr int kCmdHelpWhatIs = 32804;
constexpr int kCmdHelpPictures = 32805;
constexpr int kCmdHelpVoice = 32806;
constexpr int kCmdPageUserGuide = 32809;
constexpr int kCmdSelfService = 32810;
constexpr int kCmdAbout = 32811;
constexpr int kCmdDeleteAttachmentLine = 32813;
constexpr int kCmdInvite = 32818;
constexpr int kCmdSmsQuiet = 32830;
constexpr int kCmdMultiChat = 32832;
constexpr int kCmdChangeFace = 32833;
constexpr int kCmdExportBuddies = 32834;

// Buddy-list menus.
constexpr int kCmdRenameGroup = 32793;
constexpr int kCmdWriteMessage = 32794;
constexpr int kCmdChatHistory = 32795;
constexpr int kCmdDetails = 32796;
constexpr int kCmdEditNickname = 32797;
constexpr int kCmdMoveToGroup = 32798;
constexpr int kCmdDeleteBuddy = 32799;
constexpr int kCmdUnblockOrAdd = 32802;
constexpr int kCmdBlock = 32803;
constexpr int kCmdFaceSize = 32814;
constexpr int kCmdBlog = 32815;
constexpr int kCmdVoiceCall = 32831;
constexpr int kCmdNewGroup = 32819;
constexpr int kCmdDeleteGroup = 32820;

// Chat-window menus.
constexpr int kCmdAttachDelete = 32810;
constexpr int kCmdAttachOpen = 32811;
constexpr int kCmdAttachSaveAs = 32812;
constexpr int kCmdOwnProfile = 32826;
constexpr int kCmdChangeOwnFace = 32827;
constexpr int kCmdBuddyDetails = 32828;
