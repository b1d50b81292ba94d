#pragma once
// Small texts the chat windows write: header lines, voice lengths and the
// parts of links and paths they show.

#include <QDateTime>
#include <QString>

#include <cstdint>

// Month, day, hour and minute: "3-3 09:05" (hour and minute zero-padded).
QString HeaderTime(const QDateTime& local);
// The same without padding, as the multi-person window's own header writes it: "3-3 9:5".
QString HeaderTimeUnpadded(const QDateTime& local);
QDateTime LocalTime(uint32_t secondsSince1970);

// " name[time]说: \r\n": a received header has no blank before "说".
QString ReceivedHeader(const QString& nickname, const QString& time);
// " name[time] 说: \r\n": the own header has one.
QString OwnHeader(const QString& nickname, const QString& time);

// A length in milliseconds as "12.3 秒" (whole seconds, tenths).
QString VoiceLengthText(int64_t ms);
// A message's voice length in hundredths of a second, the same way.
QString VoiceLengthFromHundredths(int64_t hundredths);
// Milliseconds of a voice file of the given size: 13 bytes per 20 ms frame.
int64_t VoiceFileMs(int64_t fileSize);

// The text after the last '/', or the whole text without one.
QString AfterLastSlash(const QString& text);
// The text after the last '.', empty without one.
QString AfterLastDot(const QString& text);
// The last three characters are "amr" in any case.
bool EndsWithAmr(const QString& text);
bool IsRemoteLink(const QString& link); // contains "http://"
