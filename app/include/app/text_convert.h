#pragma once
// The one set of crossings between the UI's text (QString), the library's
// UTF-8 and GBK bytes (files whose format is GBK, limits counted in GBK
// bytes), the identifier suffixes, the terminal capability table and a few
// small text and file helpers the windows share. Plain functions without
// state, callable from any thread. A character GBK cannot hold becomes '?';
// the rest of the text still converts.

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

class QFontMetrics;
struct InboxMessage;
struct vesk_msg;

QByteArray ToGbk(const QString& text);
QString FromGbk(const QByteArray& gbk);
// Up to the first NUL byte of a fixed field, and never past its size.
QString FromGbkField(const char* field, size_t size);
// Up to the first NUL byte of a fixed field of UTF-8 text.
QString FromUtf8Field(const char* field, size_t size);

// Conversions into a destination of a given capacity. A text that does not
// fit together with its terminator is not cut: the destination holds the
// empty text and the result is 0. A null source gives the empty text and 0.
// Results count the units written without the terminator. QString stands for
// the wide text; its capacity counts UTF-16 units.
int WideToUtf8(const QString& wide, char* dest, int capacity);
int Utf8ToWide(const char* text, QString* dest, int capacity);
int AnsiToWide(const char* gbk, QString* dest, int capacity);
int WideToAnsi(const QString& wide, char* dest, int capacity);
// The two-step conversions go through a wide text of at most 81,920 units
// (a longer text converts to the empty text) and return 0.
int AnsiToUtf8(const char* gbk, char* dest, int capacity);
int Utf8ToAnsi(const char* utf8, char* dest, int capacity);
constexpr int kWideBufferChars = 81920;

// Copies text into a fixed field, cut so that it ends before the field's last
// byte and never in the middle of a character of its encoding; the rest of
// the field is zeroed. For the records' GBK and UTF-8 text fields.
void CopyGbkField(const QString& text, char* field, size_t size);
void CopyUtf8Field(const std::string& text, char* field, size_t size);

// Copies whole characters of a GBK text into dest, at most `budget` bytes and
// stopping once 600 or more were copied (a double-byte character that starts at
// byte 599 is copied whole, so a piece is at most 601 bytes). A lead byte at
// the very end of the source is copied alone. Writes no terminator; lowers
// *budget by the bytes copied. Returns the bytes copied, 0 for an empty
// source, -1 for a null argument or a budget below 1.
int CopyGbkBounded(const char* source, char* dest, int* budget);

// Identifier suffixes and their kinds.
constexpr char kJidSuffix[] = "@vesk";
constexpr char kJidSuffixMsn[] = "@msn.vesk";
constexpr char kJidSuffixQq[] = "@qq.vesk";
constexpr int kJidKindVesk = 0;
constexpr int kJidKindMsn = 1;
constexpr int kJidKindQq = 3;

// 0 for a text holding "@vesk", else 3 for "@qq.vesk", else 1 for
// "@msn.vesk", else 0.
int GetJidDomainType(std::string_view identifier);
// Appends "@vesk" unless the text is empty, already holds "@vesk" after its
// first character, or already ends in a gateway suffix.
void AppendJidDomain(std::string& identifier);
// Cuts the text at the first occurrence of its kind's suffix; unchanged when
// that suffix does not occur.
void StripJidDomain(std::string& identifier);
QString StripJidDomain(const QString& identifier);

// Whether a buddy's client of the terminal type can receive a message kind:
// voice (3, 10, 11) on mobile (1) and PC (2) clients, pictures (7, 8, 9, 14)
// and files (15) on PC clients only.
bool CanTerminalReceive(int messageKind, int terminalType);

// A one-line preview of a message: a voice message's length ("%d.%d 秒"),
// nothing for a voice link, else the body.
QString FormatMessagePreview(const vesk_msg* message);
QString FormatMessagePreview(const InboxMessage& message);
// The identifier is the message's sender or one of its receivers (exact).
bool IsMessageParty(const vesk_msg* message, const char* identifier);

// Shortens the name from its end, whole characters at a time, with "..."
// appended, until it fits the width or only "..." is left; a non-empty second
// line is shortened the same way and joined with "\n".
QString FitTextWithEllipsis(const QString& name, const QFontMetrics& metrics, int width,
                            const QString& secondLine = QString());

// Size of a file in bytes; 0 when it cannot be opened.
uint32_t GetFileLength(const QString& path);

// Sort order of list texts: their GBK bytes compared bytewise; -1, 0 or 1.
int CompareListItems(const QString& first, const QString& second);

// Standard Base64 (RFC 4648, "=" padding) of every byte value.
QByteArray Base64Encode(const QByteArray& data);

// The HTTP proxy's "Proxy-Authorization: Basic ...\r\n" line for the GBK
// user and password; false (and no line) when it is longer than the 191
// characters the agent's extra header holds. An empty user gives no line and
// true.
constexpr int kProxyHeaderLimit = 191;
bool BuildProxyAuthorization(const QByteArray& user, const QByteArray& password, QByteArray* line);

// An account number that can name a folder or a key: 1 to 127 ASCII digits.
bool IsAccountNumber(std::string_view number);
