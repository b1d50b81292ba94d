// The sound player's WAV reader over any file in "Sound/": what it accepts is
// plain PCM it can play, and the samples it names lie inside the file.
#include "app/sound_player.h"

#include "fuzz_support.h"

#include <QByteArray>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray file(reinterpret_cast<const char*>(data), qsizetype(size));
    WavSound sound;
    sound.channels = -7;
    if (!ParseWav(file, &sound)) {
        // A refused file leaves the record as it was.
        if (sound.channels != -7) abort();
        return 0;
    }
    if ((sound.channels != 1 && sound.channels != 2) || (sound.bits != 8 && sound.bits != 16) ||
        sound.rate < 4000 || sound.rate > 48000)
        abort();
    const qsizetype frame = sound.channels * sound.bits / 8;
    if (sound.dataOffset < 20 || sound.dataBytes <= 0 || sound.dataBytes % frame != 0 ||
        sound.dataOffset + sound.dataBytes > file.size())
        abort();
    // The player reads every sample it was told of.
    size_t sum = 0;
    for (qsizetype i = 0; i < sound.dataBytes; i += 97)
        sum += static_cast<unsigned char>(file[sound.dataOffset + i]);
    fuzzsupport::sink(sum +
                      static_cast<unsigned char>(file[sound.dataOffset + sound.dataBytes - 1]));
    return 0;
}
