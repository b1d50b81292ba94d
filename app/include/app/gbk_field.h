#pragma once
// Copies a text into a fixed GBK field of a stored record.

#include <QString>

// Whole characters of the text, in GBK, as many as fit before the field's
// terminator; the rest of the field is zero-filled.
void CopyToGbkField(char* field, int size, const QString& text);
