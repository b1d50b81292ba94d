#pragma once
// The program's one sound player for its short notices ("Sound\msg.wav",
// "Sound\newonline.wav"). It plays PCM WAV files asynchronously on the sound
// card; a new sound replaces the one playing. Without a sound card, or for a
// missing or broken file, nothing is heard and nothing is reported. Tests
// install a recording player instead.

#include <QByteArray>
#include <QString>

#include <cstdint>

class ISoundPlayer {
  public:
    virtual ~ISoundPlayer() = default;
    // Starts playing the file (absolute path); returns at once.
    virtual void Play(const QString& path) = 0;
    // Stops what is playing, if anything.
    virtual void Stop() {}
};

// Installs the player (not owned); null restores the program's own player.
void InstallSoundPlayer(ISoundPlayer* player);
ISoundPlayer& SoundPlayer();

// Plays the program folder's file of that name ("Sound\\msg.wav").
void PlaySoundFile(const QString& relativeName);

// The PCM samples of a WAV file, as far as the file really holds them.
struct WavSound {
    int channels = 0;
    int rate = 0;
    int bits = 0;
    qsizetype dataOffset = 0;
    qsizetype dataBytes = 0; // whole frames only
};

// Reads the RIFF header: PCM (format 1) with 8 or 16 bits, 1 or 2 channels,
// 4,000 to 48,000 samples a second. False for anything else; a data chunk
// that claims more than the file holds is cut to what is there.
bool ParseWav(const QByteArray& file, WavSound* out);
