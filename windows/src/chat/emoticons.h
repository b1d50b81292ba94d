#pragma once
// The program's one set of 25 emoticons: in text a short code such as ":)",
// on screen a picture of the "SmileFace" folder. Every window that turns
// codes into pictures or pictures into codes uses these tables.

#include <QString>

#include <vector>

constexpr int kEmoticonCount = 25;
// The picker's tooltip names: the 25 names, then cells without a picture.
constexpr int kEmoticonNameCount = 45;
constexpr int kEmoticonLeadCount = 7;

struct EmoticonEntry {
    const char* path; // "SmileFace\" and the file name
    const char* code;
    int codeLength; // bytes
};

struct EmoticonCode {
    const char* file;
    const char* code;
    int codeLength;
};

extern const EmoticonEntry g_emoticonTable[kEmoticonCount];
extern const EmoticonCode g_emoticonCodes[kEmoticonCount];
// The first characters of all codes.
extern const char g_emoticonLeadChars[kEmoticonLeadCount + 1];
extern const char* const g_emoticonNames[kEmoticonNameCount];

// The tooltip name of a picker cell; empty for a cell without a picture and
// for any index outside the 45 cells.
QString EmoticonName(int cell);
// The picture of an emoticon as a program-relative name ("SmileFace\1.1.gif"),
// empty for an index outside the set.
QString EmoticonPicture(int index);
QString EmoticonCodeText(int index);

// One stretch of a text: plain characters, or one emoticon.
struct EmoticonRun {
    QString text;      // the plain characters (empty for an emoticon)
    int emoticon = -1; // the index in the set, -1 for plain text
};

// What happens to a line break right after an emoticon.
enum class EmoticonBreak {
    // The chat windows: a "\n" is dropped when at least three GBK bytes (the
    // break and two more) remain from it on.
    Chat,
    // The history's message box: a "\r\n" is dropped unless it ends the text.
    History,
};

// Splits a text into plain runs and emoticons. The walk goes over characters:
// a code starts only at one of the lead characters (exactly), and matches
// without regard to letter case, the first code of the table winning. The
// whole text is walked.
std::vector<EmoticonRun> SplitEmoticons(const QString& text,
                                        EmoticonBreak rule = EmoticonBreak::Chat);
