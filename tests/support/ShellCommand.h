#pragma once
// Commands the tests run through the shell (ffprobe, ffmpeg, sox, python3), and paths
// quoted for it.
#include <cstdio>
#include <string>

namespace testenv {

struct CommandResult {
    int status = -1; // as pclose gives it; -1 when the command could not start
    std::string output;
};

// Runs `command`; its standard output (and standard error, when asked) is kept.
inline CommandResult run(const std::string& command, bool withErrors = false) {
    CommandResult result;
    FILE* pipe = ::popen((command + (withErrors ? " 2>&1" : " 2>/dev/null")).c_str(), "r");
    if (!pipe) return result;
    char buffer[4096];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
        result.output.append(buffer, n);
    result.status = ::pclose(pipe);
    return result;
}

// `text` as one shell word, whatever it holds.
inline std::string quoted(const std::string& text) {
    std::string q = "'";
    for (char c : text)
        q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

} // namespace testenv
