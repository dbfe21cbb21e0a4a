#include "audio/ChorusSource.h"

#include "audio/fft/SoundProcessing.h"

#include <algorithm>

uint32_t ChorusSource::read(int16_t* samples, int64_t position, uint32_t packets) {
    const int read =
        mProcessing.ReadFromBuffer(samples, static_cast<unsigned>(position), static_cast<int>(packets));
    return static_cast<uint32_t>(std::max(0, read));
}
