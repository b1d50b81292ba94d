/*
 * Turns the bytes of the city table into records and looks them up by province. ReadHlrList reads
 * a limited part of the file and passes it to ParseHlrList, which skips a bad line and goes on
 * with the next. HlrCitiesOf returns indexes, not copies, so they hold only for the same unchanged
 * vector.
 */
#include "dialogs/hlr_list.h"

#include "app/text_convert.h"

#include <QFile>

#include <climits>

namespace {

// Only the space character is cut. For a field of blanks alone, begin meets end and the result is
// empty.
QByteArray TrimBlanks(const QByteArray& field) {
    qsizetype begin = 0;
    qsizetype end = field.size();
    while (begin < end && field[begin] == ' ')
        ++begin;
    while (end > begin && field[end - 1] == ' ')
        --end;
    return field.mid(begin, end - begin);
}

// "0" followed by the code as a decimal number: leading zeros do not count.
// 0 for a code that is empty, holds anything but digits or does not fit.
int CityNumberOf(const QByteArray& code) {
    if (code.isEmpty()) return 0;
    long long value = 0;
    for (char c : code) {
        if (c < '0' || c > '9') return 0;
        value = value * 10 + (c - '0');
        // Checked after each digit, so value is at most INT_MAX before the next multiplication and
        // cannot overflow a long long. "0571" gives 571, and "2147483648" gives 0.
        if (value > INT_MAX) return 0;
    }
    return static_cast<int>(value);
}

} // namespace

std::vector<HlrRecord> ParseHlrList(const QByteArray& gbk) {
    std::vector<HlrRecord> records;
    const QByteArray bytes = gbk.left(kHlrMaxBytes);
    qsizetype pos = 0;
    // The limit counts the records kept, not the lines read.
    while (pos < bytes.size() && static_cast<int>(records.size()) < kHlrMaxRecords) {
        qsizetype end = bytes.indexOf('\n', pos);
        // The last line may lack its line end. Splitting before decoding works because LF, TAB and
        // space never occur inside a two-byte GBK character.
        if (end < 0) end = bytes.size();
        QByteArray line = bytes.mid(pos, end - pos);
        // Moved on before any continue, so a skipped line cannot be read again.
        pos = end + 1;
        if (line.endsWith('\r')) line.chop(1);
        if (line.isEmpty() || line.size() > kHlrMaxLineBytes) continue;
        const qsizetype tab1 = line.indexOf('\t');
        // For "0571 TAB 浙江 TAB 杭州" tab1 is 4 and tab2 is 9: the province takes the four bytes from
        // 5 to 8, and the city starts at 10.
        const qsizetype tab2 = tab1 < 0 ? -1 : line.indexOf('\t', tab1 + 1);
        if (tab2 < 0) continue;
        const QByteArray code = TrimBlanks(line.left(tab1));
        const int number = CityNumberOf(code);
        // Drops bad codes and also a code of zeros only, since both read as 0.
        if (number <= 0) continue;
        HlrRecord r;
        r.code = QString::fromLatin1(code);
        r.province = FromGbk(TrimBlanks(line.mid(tab1 + 1, tab2 - tab1 - 1)));
        r.city = FromGbk(TrimBlanks(line.mid(tab2 + 1)));
        r.cityNumber = number;
        records.push_back(std::move(r));
    }
    return records;
}

std::vector<HlrRecord> ReadHlrList(const QString& programFolder) {
    QFile file(programFolder + QStringLiteral("config/hlrlist.txt"));
    if (!file.open(QIODevice::ReadOnly)) return {};
    return ParseHlrList(file.read(kHlrMaxBytes));
}

std::vector<int> HlrCitiesOf(const std::vector<HlrRecord>& records, const QString& province) {
    std::vector<int> out;
    // An empty province matches nothing, even if some record has an empty province field.
    if (province.isEmpty()) return out;
    for (std::size_t i = 0; i < records.size(); ++i)
        if (records[i].province == province) out.push_back(static_cast<int>(i));
    return out;
}

// The list is built at the first call and then shared, so the returned reference stays valid.
// HlrCitiesOf compares exactly, so the table must spell a name as it stands here, such as 内蒙.
const QStringList& HlrProvinces() {
    static const QStringList provinces = {
        QStringLiteral("北京"), QStringLiteral("天津"),   QStringLiteral("上海"),
        QStringLiteral("浙江"), QStringLiteral("广东"),   QStringLiteral("广西"),
        QStringLiteral("海南"), QStringLiteral("湖北"),   QStringLiteral("湖南"),
        QStringLiteral("河北"), QStringLiteral("河南"),   QStringLiteral("山东"),
        QStringLiteral("山西"), QStringLiteral("江苏"),   QStringLiteral("江西"),
        QStringLiteral("辽宁"), QStringLiteral("四川"),   QStringLiteral("福建"),
        QStringLiteral("云南"), QStringLiteral("黑龙江"), QStringLiteral("吉林"),
        QStringLiteral("安徽"), QStringLiteral("甘肃"),   QStringLiteral("西藏"),
        QStringLiteral("贵州"), QStringLiteral("重庆"),   QStringLiteral("陕西"),
        QStringLiteral("青海"), QStringLiteral("宁夏"),   QStringLiteral("内蒙"),
        QStringLiteral("新疆"),
    };
    return provinces;
}
