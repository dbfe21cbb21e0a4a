// A picture a view rests on between animations, read from its file: the pill's and the
// needle's own, apart from the characters' resting pose. Read by the take while it builds
// its frames, so guarded all the same.
#pragma once

#include "platform/graphics/Image.h"

#include <mutex>
#include <string>

class RestingImage {
  public:
    // A file that cannot be read leaves no image; the path is kept for the take.
    void setPath(const std::string& path);
    std::string path() const;
    plat::ImageRef image() const;

  private:
    mutable std::mutex mutex_;
    std::string path_;
    plat::ImageRef image_;
};
