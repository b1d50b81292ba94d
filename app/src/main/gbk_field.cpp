/*
 * Fills a fixed-size char field with GBK text of at most size - 1 bytes, zero-padded so it stays
 * terminated.
 */
#include "app/gbk_field.h"

#include "app/text_convert.h"
#include "uikit/gbk_validator.h"

#include <algorithm>
#include <cstring>

void CopyToGbkField(char* field, int size, const QString& text) {
    if (!field || size <= 0) return;
    std::memset(field, 0, size_t(size));
    const QByteArray gbk = ToGbk(CutToGbkBytes(text, size - 1));
    std::memcpy(field, gbk.constData(), size_t(std::min<qsizetype>(gbk.size(), size - 1)));
}
