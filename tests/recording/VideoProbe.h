#pragma once
// The video files checked by FFmpeg's own tools: ffprobe's JSON description and a full
// decode by ffmpeg that must report no error.
#include "tests/support/ShellCommand.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <csignal>
#include <cstdio>
#include <string>

#include <sys/resource.h>

namespace videoprobe {

using testenv::CommandResult;
using testenv::quoted;
using testenv::run;

// ffprobe's streams (frames counted by decoding) and format; null when it refuses the file.
inline nlohmann::json probe(const std::string& path) {
    const CommandResult r =
        run("ffprobe -v error -print_format json -count_frames -show_streams -show_format " + quoted(path));
    if (r.status != 0) return nullptr;
    return nlohmann::json::parse(r.output, nullptr, false);
}

// The first stream of a kind ("video", "audio") in a probe; null when there is none.
inline nlohmann::json stream(const nlohmann::json& probed, const std::string& kind) {
    if (!probed.is_object() || !probed.contains("streams")) return nullptr;
    for (const auto& s : probed["streams"])
        if (s.value("codec_type", "") == kind) return s;
    return nullptr;
}

// A number that ffprobe wrote as text or as a number; NaN when it is missing.
inline double number(const nlohmann::json& value) {
    if (!value.is_string() && !value.is_number()) return std::nan("");
    return value.is_string() ? std::stod(value.get<std::string>()) : value.get<double>();
}

// ffmpeg decodes every stream of the file; what it printed as errors (empty when clean).
inline std::string decodeErrors(const std::string& path) {
    const CommandResult r = run("ffmpeg -nostdin -v error -i " + quoted(path) + " -f null -", true);
    if (r.status != 0 && r.output.empty()) return "ffmpeg failed with status " + std::to_string(r.status);
    return r.output;
}

// While it lives, no file of the process may grow beyond `bytes`: writes past that fail as
// on a full disk (the signal the kernel sends for them is ignored meanwhile).
class FileSizeLimit {
  public:
    explicit FileSizeLimit(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &old_);
        oldHandler_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = old_;
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &old_);
        std::signal(SIGXFSZ, oldHandler_);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

  private:
    rlimit old_{};
    void (*oldHandler_)(int) = nullptr;
};

} // namespace videoprobe
