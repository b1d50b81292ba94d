/*
 * Holds text input to a limit counted in GBK bytes. Both validation and fixup shorten text through
 * CutToGbkBytes, which keeps whole characters from the front.
 */
#include "uikit/gbk_validator.h"

#include "uikit/gbk_length.h"

CGbkLengthValidator::CGbkLengthValidator(int maxBytes, QObject* parent)
    : QValidator(parent), m_maxBytes(maxBytes) {}

QValidator::State CGbkLengthValidator::validate(QString& input, int& pos) const {
    if (GbkByteLength(input) <= m_maxBytes) return Acceptable;
    // A paste too long for the field keeps what fits instead of being lost.
    const QString cut = CutToGbkBytes(input, m_maxBytes);
    if (cut.size() < input.size()) {
        input = cut;
        // The cursor may not point past the shortened text.
        if (pos > input.size()) pos = int(input.size());
    }
    // With a negative limit even empty text is too long, so the state is Invalid.
    return GbkByteLength(input) <= m_maxBytes ? Acceptable : Invalid;
}

void CGbkLengthValidator::fixup(QString& input) const {
    input = CutToGbkBytes(input, m_maxBytes);
}

QString CutToGbkBytes(const QString& text, int maxBytes) {
    if (maxBytes <= 0) return {};
    int used = 0;
    qsizetype i = 0;
    while (i < text.size()) {
        qsizetype len = 1;
        if (text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
            len = 2;
        const int bytes = text.at(i).unicode() < 0x80 ? 1 : GbkByteLength(text.mid(i, len));
        // With a limit of 3, "中中" stops at 2 + 2 = 4 and keeps one character.
        if (used + bytes > maxBytes) break;
        used += bytes;
        i += len;
    }
    return text.left(i);
}
