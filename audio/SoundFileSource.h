#pragma once
// A sound file as the player's source, decoded once and shared (SoundFileCache).
#include "audio/PlayerSource.h"
#include "platform/audio/AudioFile.h"
#include "platform/audio/CAStreamBasicDescription.h"

#include <memory>
#include <string>

class SoundFileSource final : public PlayerSource {
  public:
    // The file at `path`, which must be 16-bit mono linear PCM at the queues' rate. Throws
    // the audio error ("can't open file", "couldn't get file's data format", "couldn't get
    // file's max packet size").
    static std::unique_ptr<SoundFileSource> open(const std::string& path);

    // A failed read is printed and ends the source.
    uint32_t read(int16_t* samples, int64_t position, uint32_t packets) override;
    const plat::CAStreamBasicDescription& format() const { return mFormat; }

  private:
    SoundFileSource(std::shared_ptr<const plat::AudioFile> file, const plat::CAStreamBasicDescription& format)
        : mFile(std::move(file)), mFormat(format) {}

    const std::shared_ptr<const plat::AudioFile> mFile;
    const plat::CAStreamBasicDescription mFormat;
};
