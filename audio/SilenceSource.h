#pragma once
// No source: the buffers hold only the mixed sounds, and the playing ends with them.
#include "audio/PlayerSource.h"

class SilenceSource final : public PlayerSource {
  public:
    uint32_t read(int16_t*, int64_t, uint32_t) override { return 0; }
};
