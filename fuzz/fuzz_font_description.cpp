// The font description that comes with every piece of chat text. The first
// byte chooses: even, the rest is a peer's description (UTF-8), read as the
// chat window reads it; odd, the rest is a chat font in its 60-byte layout,
// whose description the program writes and then reads back, and what it reads
// is the format it wrote.
#include "chat/font_description.h"

#include "app/text_convert.h"
#include "fuzz_support.h"

#include <cstring>

namespace {

// The texts the reader finds its values by: a description whose face holds
// one of them yields whatever the fixed cuts give (peers read it so too), so
// only its termination is checked then.
bool PlainFace(const QByteArray& gbk) {
    for (const char* marker : {"size", "color", "bold", "italic", "underline", "strike", "/>"})
        if (gbk.contains(marker)) return false;
    return true;
}

bool Terminated(const ChatCharFormat& f) {
    return std::memchr(f.szFaceName, 0, sizeof f.szFaceName) != nullptr;
}

constexpr uint32_t kStyles = kCfeBold | kCfeItalic | kCfeUnderline | kCfeStrikeOut;

// The written description of f reads back as f.
void CheckRoundTrip(const ChatCharFormat& f) {
    const QString text = BuildFontDescription(f);
    const ChatCharFormat back = ParseFontDescription(text, DefaultChatFormat());
    if (!Terminated(back) || back.cbSize != sizeof(ChatCharFormat)) abort();
    if (!PlainFace(ToGbk(FaceName(f)))) return;
    if (back.yHeight != f.yHeight || back.crTextColor != f.crTextColor) abort();
    if ((back.dwEffects & kStyles) != (f.dwEffects & kStyles)) abort();
    if (FaceName(back) != FaceName(f)) abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    fuzzsupport::Input in{data + 1, size - 1};
    if (data[0] & 1) {
        ChatCharFormat f = DefaultChatFormat();
        const std::vector<uint8_t> bytes = in.take(sizeof f);
        if (!bytes.empty()) std::memcpy(&f, bytes.data(), bytes.size());
        // What the program holds went through SetFaceName (the font dialog)
        // or was loaded with its face terminated (the chat font file).
        f.szFaceName[sizeof f.szFaceName - 1] = '\0';
        SetFaceName(&f, FaceName(f));
        CheckRoundTrip(f);
        return 0;
    }
    const QString description =
        QString::fromUtf8(reinterpret_cast<const char*>(in.p), static_cast<qsizetype>(in.n));
    const ChatCharFormat read = ParseFontDescription(description, DefaultChatFormat());
    if (!Terminated(read) || read.cbSize != sizeof(ChatCharFormat)) abort();
    // What a peer sent is shown at a height the display can take.
    const ChatCharFormat shown = ReceivedFormat(description, DefaultChatFormat());
    if (!Terminated(shown) || shown.yHeight <= 0 || shown.yHeight > kMaxShownHeight) abort();
    fuzzsupport::sink(ToTextFormat(shown).fontFamilies().toStringList().size());
    // The description of what was read, written again, reads back the same.
    CheckRoundTrip(read);
    return 0;
}
