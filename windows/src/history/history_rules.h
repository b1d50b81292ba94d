#pragma once
// The chat history window's rules that need no window: what a message's kind
// makes of its row and its double click, the texts of a row, the export text
// of a buddy or a group, the layout, and the tree's pictures.

#include "app/agent_session.h"

#include <QByteArray>
#include <QRect>
#include <QSize>
#include <QString>

#include <cstdint>
#include <string>
#include <vector>

// --- Categories ---------------------------------------------------------------

// What a double click on a row does.
enum class HistoryOpen {
    Show,       // only the preview
    PlayOrOpen, // play the voice or open the file, then the preview
    Nothing,
};

// The category of a message kind: 0 text (1, 2, above 15), 1 sound (3 to 6,
// 10, 11), 2 picture (7, 8, 9, 14), 3 video (12, 13), 4 text file (15), 5 any
// other file (0).
int HistoryCategory(int kind);
// The row's picture: the category, at most 2.
int HistoryPicture(int category);
HistoryOpen HistoryOpenAction(int category);

// What playing or opening a message's link comes to, before its path is
// confined to the program's "data/" folder.
enum class HistoryPlay {
    Nothing,  // no link, or a voice message that was never fetched
    Download, // a web address: fetched into "data/", then opened
    Open,     // a local file that is no voice file: the opener of received files
    Play,     // a local voice file: played, or what plays stopped
};
HistoryPlay HistoryPlayStep(int kind, const QString& link);

// --- Rows ----------------------------------------------------------------------

// A row's "日期": the arrival time as local time, "%d/%d %d:%02d".
QString HistoryDate(uint32_t secondsSince1970);

// One inbox message of a buddy's history.
struct HistoryEntry {
    uint64_t id = 0; // the message, looked up again before any use
    int kind = 0;
    int flags = 0;
    QString sender;  // display name without domain; the own name for own messages
    QString date;    // HistoryDate of the arrival time
    QString preview; // FormatMessagePreview
    QString body;
    QString link; // the text (link or local path)
};

// The identifier is the message's sender or one of its receivers (exact).
bool IsHistoryParty(const InboxMessage& message, const std::string& identifier);
// The messages of which the identifier is sender or receiver, in inbox order;
// own messages show the own name.
std::vector<HistoryEntry> ReadHistory(const std::vector<InboxMessage>& inbox,
                                      const std::string& identifier, const QString& ownName);
// The ids of those messages.
std::vector<uint64_t> HistoryIds(const std::vector<InboxMessage>& inbox,
                                 const std::string& identifier);

// --- Export ----------------------------------------------------------------------

// 49 '=' and "\r\n".
QString ExportRule();

struct ExportBuddy {
    QString nickname;
    QString number; // without domain
    std::string fullId;
};

// "消息对象：nickname(number)\r\n", the rule, then per message its date, one
// blank and the sender, "\r\n", the body, "\r\n\r\n".
QString ExportBuddySection(const ExportBuddy& buddy, const std::vector<HistoryEntry>& entries);
// "好友分组：group\r\n", the rule, the section.
QString ExportBuddyText(const QString& group, const ExportBuddy& buddy,
                        const std::vector<HistoryEntry>& entries);
// "\r\n好友分组：group\r\n", the rule, then the section of every buddy.
QString ExportGroupText(const QString& group, const std::vector<ExportBuddy>& buddies,
                        const std::vector<std::vector<HistoryEntry>>& entries);

// Writes the text in GBK to the path through a temporary file (mode 0600);
// false when any step failed, the old file then being untouched.
bool WriteExportFile(const QString& path, const QString& text);

// --- Window ----------------------------------------------------------------------

constexpr QSize kHistorySize(800, 570);
constexpr QSize kHistoryMinimumSize(640, 500);

struct HistoryLayout {
    QRect tree;
    QRect list;
    QRect messageBox;
    QPoint minimize;
    QPoint close;
};
HistoryLayout ComputeHistoryLayout(QSize client);

// Tree pictures: buddies show their face, groups 12 expanded and 11
// collapsed; the marked buddy has picture 10 over his face.
constexpr int kHistoryMarkPicture = 10;
constexpr int kHistoryGroupCollapsed = 11;
constexpr int kHistoryGroupExpanded = 12;

// Menu commands of the tree.
constexpr int kCmdExportHistory = 32816;
constexpr int kCmdDeleteHistory = 32817;

struct HistoryMenuItem {
    int id = 0;
    QString text;
};
// "导出聊天记录", and "删除聊天记录" when a buddy was hit.
std::vector<HistoryMenuItem> HistoryMenuItems(bool buddyHit);
