/*
 * Holds the emoticon tables and cuts message text into plain runs and pictures. One index means
 * the same emoticon in both code tables, in the picker's cells and in the runs, so entries must be
 * added or moved in all of them together. SplitEmoticons scans from left to right, tries the table
 * only at a character that can start a code, and treats a line break after a picture by the given
 * rule.
 */
#include "chat/emoticons.h"

#include "uikit/gbk_length.h"

// The number must equal the length of the code, since the readers go by it and don't look for the
// end of the string.
const EmoticonEntry g_emoticonTable[kEmoticonCount] = {
    {"SmileFace\\1.1.gif", ":)", 2},  {"SmileFace\\1.2.gif", ":D", 2},
    {"SmileFace\\1.3.gif", ";)", 2},  {"SmileFace\\1.4.gif", ":P", 2},
    {"SmileFace\\1.5.gif", "(H)", 3}, {"SmileFace\\2.1.gif", ":-o", 3},
    {"SmileFace\\2.2.gif", ":|", 2},  {"SmileFace\\2.3.gif", ":S", 2},
    {"SmileFace\\2.4.gif", ":$", 2},  {"SmileFace\\2.5.gif", "8-|", 3},
    {"SmileFace\\3.1.gif", ":(", 2},  {"SmileFace\\3.2.gif", ":'(", 3},
    {"SmileFace\\3.3.gif", "8o|", 3}, {"SmileFace\\3.4.gif", ":@", 2},
    {"SmileFace\\3.5.gif", "|-)", 3}, {"SmileFace\\4.1.gif", "P(:", 3},
    {"SmileFace\\4.2.gif", "(Y)", 3}, {"SmileFace\\4.3.gif", "(N)", 3},
    {"SmileFace\\4.4.gif", ":-#", 3}, {"SmileFace\\4.5.gif", "+o(", 3},
    {"SmileFace\\5.1.gif", "(K)", 3}, {"SmileFace\\5.2.gif", "(L)", 3},
    {"SmileFace\\5.3.gif", "(F)", 3}, {"SmileFace\\5.4.gif", "({)", 3},
    {"SmileFace\\5.5.gif", "(6)", 3},
};

const EmoticonCode g_emoticonCodes[kEmoticonCount] = {
    {"1.1.gif", ":)", 2},  {"1.2.gif", ":D", 2},  {"1.3.gif", ";)", 2},  {"1.4.gif", ":P", 2},
    {"1.5.gif", "(H)", 3}, {"2.1.gif", ":-o", 3}, {"2.2.gif", ":|", 2},  {"2.3.gif", ":S", 2},
    {"2.4.gif", ":$", 2},  {"2.5.gif", "8-|", 3}, {"3.1.gif", ":(", 2},  {"3.2.gif", ":'(", 3},
    {"3.3.gif", "8o|", 3}, {"3.4.gif", ":@", 2},  {"3.5.gif", "|-)", 3}, {"4.1.gif", "P(:", 3},
    {"4.2.gif", "(Y)", 3}, {"4.3.gif", "(N)", 3}, {"4.4.gif", ":-#", 3}, {"4.5.gif", "+o(", 3},
    {"5.1.gif", "(K)", 3}, {"5.2.gif", "(L)", 3}, {"5.3.gif", "(F)", 3}, {"5.4.gif", "({)", 3},
    {"5.5.gif", "(6)", 3},
};

// Must contain the first character of every code, or that code is never recognised. The extra
// element holds the terminating zero.
const char g_emoticonLeadChars[kEmoticonLeadCount + 1] = ":;8|+(P";

// One name per picker cell, not per picture: the 25 pictures come first, and the 20 empty names
// keep the blank cells without a tooltip.
const char* const g_emoticonNames[kEmoticonNameCount] = {
    "微笑", "大笑", "挤眼", "吐舌头",   "装酷", "吃惊", "晕倒", "困惑", "害羞",
    "呆瓜", "悲伤", "哭泣", "咬牙切齿", "发怒", "困倦", "敲头", "赞成", "反对",
    "住嘴", "呕吐", "亲吻", "红心",     "玫瑰", "拥抱", "魔鬼", "",     "",
    "",     "",     "",     "",         "",     "",     "",     "",     "",
    "",     "",     "",     "",         "",     "",     "",     "",     "",
};

QString EmoticonName(int cell) {
    // Takes the -1 of TooltipCell as well and answers it with an empty name.
    if (cell < 0 || cell >= kEmoticonNameCount) return QString();
    return QString::fromUtf8(g_emoticonNames[cell]);
}

QString EmoticonPicture(int index) {
    if (index < 0 || index >= kEmoticonCount) return QString();
    return QStringLiteral("SmileFace\\%1").arg(QLatin1String(g_emoticonCodes[index].file));
}

QString EmoticonCodeText(int index) {
    if (index < 0 || index >= kEmoticonCount) return QString();
    return QString::fromLatin1(g_emoticonTable[index].code, g_emoticonTable[index].codeLength);
}

namespace {

bool IsLead(QChar c) {
    for (int i = 0; i < kEmoticonLeadCount; ++i)
        if (c == QLatin1Char(g_emoticonLeadChars[i])) return true;
    return false;
}

char16_t AsciiLower(char16_t c) {
    // Only A to Z are folded, so ":d" matches ":D" and other letters are compared as they are.
    return (c >= u'A' && c <= u'Z') ? char16_t(c + 32) : c;
}

// The first code of the table that the text holds at position i.
int MatchAt(const QString& text, qsizetype i) {
    // The first match wins. No present code begins with another one; a new code that did would
    // have to stand before the shorter one.
    for (int k = 0; k < kEmoticonCount; ++k) {
        const EmoticonCode& e = g_emoticonCodes[k];
        // A code cut off by the end of the text is no match, and the comparison never reads past
        // the end.
        if (i + e.codeLength > text.size()) continue;
        bool same = true;
        for (int j = 0; j < e.codeLength && same; ++j)
            same = AsciiLower(text.at(i + j).unicode()) ==
                   AsciiLower(static_cast<char16_t>(static_cast<unsigned char>(e.code[j])));
        if (same) return k;
    }
    return -1;
}

} // namespace

std::vector<EmoticonRun> SplitEmoticons(const QString& text, EmoticonBreak rule) {
    std::vector<EmoticonRun> runs;
    qsizetype runStart = 0;
    qsizetype i = 0;
    const qsizetype n = text.size();
    auto flush = [&](qsizetype end) {
        // Text runs carry index -1. Nothing is added for an empty stretch, so two codes side by
        // side give two picture runs with no text between them.
        if (end > runStart) runs.push_back({text.mid(runStart, end - runStart), -1});
    };
    while (i < n) {
        // The lead test is exact while the table ignores case: "p(:" stays text, "P(:" becomes a
        // picture.
        const int k = IsLead(text.at(i)) ? MatchAt(text, i) : -1;
        if (k < 0) {
            ++i;
            continue;
        }
        flush(i);
        runs.push_back({QString(), k});
        // Scanning goes on behind the whole code, so codes can't overlap: "8-|-)" gives the
        // picture of "8-|" and the text "-)".
        i += g_emoticonCodes[k].codeLength;
        // In Chat the line feed is dropped only if it and the next two characters make at least 3
        // bytes: ":)\nab" loses it, ":)\na" keeps it. One Chinese character, 2 bytes in GBK, is
        // enough. The other rule drops "\r\n" only when more text follows, so a closing one stays.
        if (rule == EmoticonBreak::Chat) {
            // The rule counts bytes as the text would be in GBK.
            if (i < n && text.at(i) == QLatin1Char('\n') && GbkByteLength(text.mid(i, 3)) >= 3) ++i;
        } else if (i + 2 < n && text.at(i) == QLatin1Char('\r') &&
                   text.at(i + 1) == QLatin1Char('\n')) {
            i += 2;
        }
        // The next text run starts behind the code and any dropped break, so neither shows up as
        // text.
        runStart = i;
    }
    // Adds the text after the last code, or the whole text when it has none; an empty text gives
    // no runs.
    flush(n);
    return runs;
}
