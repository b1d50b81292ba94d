/*
 * Builds the short strings of the chat display from times, durations, links and paths. The
 * functions share no state and can be called in any order. Times usually pass through LocalTime
 * first and then a header time function, whose result goes into a received or own header. Voice
 * lengths all end in VoiceLengthText, so they look alike whatever unit they came in.
 */
#include "chat/chat_text.h"

#include <ctime>

QString HeaderTime(const QDateTime& local) {
    const QDate d = local.date();
    const QTime t = local.time();
    return QStringLiteral("%1-%2 %3:%4")
        .arg(d.month())
        .arg(d.day())
        .arg(t.hour(), 2, 10, QLatin1Char('0'))
        .arg(t.minute(), 2, 10, QLatin1Char('0'));
}

QString HeaderTimeUnpadded(const QDateTime& local) {
    return QStringLiteral("%1-%2 %3:%4")
        .arg(local.date().month())
        .arg(local.date().day())
        .arg(local.time().hour())
        .arg(local.time().minute());
}

// The result carries the fixed UTC offset valid at that moment, not a time zone.
QDateTime LocalTime(uint32_t secondsSince1970) {
    // localtime_r reads the system's zone once; Qt's local time asks for it
    // to be read again at every call, which a burst of messages feels.
    const time_t at = static_cast<time_t>(secondsSince1970);
    tm local{};
    if (!localtime_r(&at, &local))
        return QDateTime::fromSecsSinceEpoch(static_cast<qint64>(secondsSince1970), Qt::LocalTime);
    // tm counts years from 1900 and months from 0, hence the two additions; tm_gmtoff is in
    // seconds, as QDateTime expects.
    return QDateTime(QDate(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday),
                     QTime(local.tm_hour, local.tm_min, local.tm_sec), Qt::OffsetFromUTC,
                     int(local.tm_gmtoff));
}

QString ReceivedHeader(const QString& nickname, const QString& time) {
    return QStringLiteral(" %1[%2]说: \r\n").arg(nickname, time);
}

QString OwnHeader(const QString& nickname, const QString& time) {
    return QStringLiteral(" %1[%2] 说: \r\n").arg(nickname, time);
}

// Tenths are cut, not rounded: 12399 ms gives "12.3 秒". A negative length shows as "0.0 秒".
QString VoiceLengthText(int64_t ms) {
    if (ms < 0) ms = 0;
    return QStringLiteral("%1.%2 %3")
        .arg(ms / 1000)
        .arg((ms % 1000) / 100)
        .arg(QStringLiteral("秒"));
}

QString VoiceLengthFromHundredths(int64_t hundredths) {
    return VoiceLengthText(hundredths * 10);
}

// Multiplies before dividing to keep precision: 650 bytes give 130000 / 130 = 1000 ms. An empty or
// negative size gives 0.
int64_t VoiceFileMs(int64_t fileSize) {
    return fileSize > 0 ? fileSize * 200 / 130 : 0;
}

QString AfterLastSlash(const QString& text) {
    const qsizetype at = text.lastIndexOf(QLatin1Char('/'));
    return at < 0 ? text : text.mid(at + 1);
}

QString AfterLastDot(const QString& text) {
    const qsizetype at = text.lastIndexOf(QLatin1Char('.'));
    return at < 0 ? QString() : text.mid(at + 1);
}

// No dot is required, so the bare text "amr" matches as well.
bool EndsWithAmr(const QString& text) {
    return text.right(3).compare(QLatin1String("amr"), Qt::CaseInsensitive) == 0 &&
           text.size() >= 3;
}

// The search is case-sensitive and accepts the scheme at any position.
bool IsRemoteLink(const QString& link) {
    return link.contains(QLatin1String("http://"));
}
