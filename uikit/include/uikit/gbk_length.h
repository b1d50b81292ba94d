#pragma once

#include <QString>

// Number of bytes the text takes in GBK; a character GBK cannot hold counts as
// the one '?' byte that replaces it. Only the kit's byte measures use this.
int GbkByteLength(const QString& text);
