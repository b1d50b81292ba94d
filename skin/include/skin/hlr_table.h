#pragma once

#include <QByteArray>
#include <QString>

#include <vector>

struct HlrRow {
    const char* code; // area code without its leading zero
    const char* province;
    const char* city;
};

// The main cities of the find-buddy window's provinces with their area codes.
const std::vector<HlrRow>& HlrRows();

// The rows as the number-segment table: "code TAB province TAB city" lines in
// GBK, each ended by a line feed. Empty when the text cannot be converted.
QByteArray EncodeHlrTable();
