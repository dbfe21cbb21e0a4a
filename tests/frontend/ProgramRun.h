#pragma once
// Running the jibberloo program from tests: in the foreground with its output captured,
// or in the background for tests that talk to its window.
#include "platform/graphics/ImageCodec.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace programtest {

inline std::string programPath() {
    return JIBBERLOO_PROGRAM;
}

// The bundle folder the build made beside the program.
inline std::string builtBundle() {
    const std::string program = programPath();
    return program.substr(0, program.rfind('/')) + "/bundle";
}

inline std::string readText(const std::string& path) {
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

inline void writeText(const std::string& path, const std::string& text) {
    std::ofstream(path) << text;
}

// Starts `program args...` with standard output and error going to the given files.
inline pid_t spawn(const std::string& program, const std::vector<std::string>& args, const std::string& out,
                   const std::string& err) {
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_addopen(&files, STDOUT_FILENO, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&files, STDERR_FILENO, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::vector<std::string> all{program};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : all)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    const int failed = posix_spawnp(&pid, program.c_str(), &files, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&files);
    return failed ? -1 : pid;
}

struct Finished {
    bool exited = false; // false: killed by a signal (a crash)
    int status = -1;
    std::string out;
    std::string err;
};

inline Finished wait(pid_t pid, const std::string& out, const std::string& err) {
    Finished result;
    int status = 0;
    if (pid > 0 && waitpid(pid, &status, 0) == pid) {
        result.exited = WIFEXITED(status);
        result.status = result.exited ? WEXITSTATUS(status) : WTERMSIG(status);
    }
    result.out = readText(out);
    result.err = readText(err);
    return result;
}

inline Finished run(const std::string& program, const std::vector<std::string>& args,
                    const std::string& dir) {
    const std::string out = dir + "/stdout.txt", err = dir + "/stderr.txt";
    return wait(spawn(program, args, out, err), out, err);
}

// Whether the pixel at (x, y) has the colour, within `tolerance` per channel.
inline ::testing::AssertionResult colourAt(const plat::Image& image, int x, int y, plat::Rgba expected,
                                           int tolerance = 8) {
    if (x < 0 || y < 0 || x >= image.width() || y >= image.height())
        return ::testing::AssertionFailure() << "(" << x << ", " << y << ") is outside the image";
    const plat::Rgba got = image.rgba(x, y);
    if (std::abs(got.r - expected.r) <= tolerance && std::abs(got.g - expected.g) <= tolerance &&
        std::abs(got.b - expected.b) <= tolerance)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "at (" << x << ", " << y << "): " << int(got.r) << "," << int(got.g) << "," << int(got.b)
           << " instead of " << int(expected.r) << "," << int(expected.g) << "," << int(expected.b);
}

// The demo screen's colours.
inline constexpr plat::Rgba kDemoBackground{0, 77, 0, 255};
inline constexpr plat::Rgba kDemoSquare{204, 32, 32, 255};
inline constexpr plat::Rgba kDemoYellow{255, 255, 0, 255};

} // namespace programtest
