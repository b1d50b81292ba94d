// The number-segment table of the find-buddy window ("config/hlrlist.txt"):
// any bytes as the table. Every record read has a positive code of digits
// that names its city number, fields that stay inside their line,
// and the cities of each province are found again by it.
#include "dialogs/hlr_list.h"

#include "fuzz_support.h"

#include <QByteArray>

#include <climits>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray table(reinterpret_cast<const char*>(data), qsizetype(size));
    const std::vector<HlrRecord> records = ParseHlrList(table);
    if (records.size() > size_t(kHlrMaxRecords) || records.size() > size_t(table.count('\n') + 1))
        abort();
    for (size_t i = 0; i < records.size(); ++i) {
        const HlrRecord& r = records[i];
        if (r.code.isEmpty() || r.code.size() > kHlrMaxLineBytes || r.cityNumber <= 0) abort();
        long long value = 0;
        for (QChar c : r.code) {
            if (c < QLatin1Char('0') || c > QLatin1Char('9')) abort();
            value = value * 10 + (c.unicode() - '0');
            if (value > INT_MAX) abort();
        }
        if (value != r.cityNumber) abort();
        if (r.province.contains(QLatin1Char('\t')) || r.province.contains(QLatin1Char('\n')) ||
            r.city.contains(QLatin1Char('\n')))
            abort();
        // The window lists a province's cities by the province's name.
        if (!r.province.isEmpty() && i < 8) {
            bool found = false;
            for (int k : HlrCitiesOf(records, r.province)) {
                if (records[size_t(k)].province != r.province) abort();
                found = found || size_t(k) == i;
            }
            if (!found) abort();
        }
    }
    return 0;
}
