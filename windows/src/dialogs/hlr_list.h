#pragma once
// The number-segment table "config/hlrlist.txt": one line per city, "code TAB
// province TAB city" in GBK, read-only. The find-buddy window offers the
// cities of a province from it and sends the chosen city's number.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <vector>

struct HlrRecord {
    QString code; // decimal digits as the file has them
    QString province;
    QString city;       // all the rest of the line after the second TAB
    int cityNumber = 0; // what "0" followed by the code reads as
};

// What the reader takes at most: a table far larger than any real one is cut,
// not read into memory whole.
constexpr qsizetype kHlrMaxBytes = 1 << 20;
constexpr int kHlrMaxRecords = 20000;
constexpr int kHlrMaxLineBytes = 512;

// The records of the table's bytes in file order. Empty lines, lines with
// fewer than two TABs and lines whose code is not a positive decimal number
// that fits an int are left out; LF and CRLF line ends are both accepted;
// blanks around a field are not part of it.
std::vector<HlrRecord> ParseHlrList(const QByteArray& gbk);

// Reads the table from the program folder; a missing or unreadable file
// gives no records.
std::vector<HlrRecord> ReadHlrList(const QString& programFolder);

// The indexes of the records of a province (spelled exactly), in file order.
std::vector<int> HlrCitiesOf(const std::vector<HlrRecord>& records, const QString& province);

// The 31 provinces the window offers, in its order.
const QStringList& HlrProvinces();

// The city number the custom search sends when no city was chosen.
constexpr int kHlrDefaultCity = 10;
