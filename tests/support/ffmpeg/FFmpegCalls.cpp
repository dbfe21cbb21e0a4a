#include "tests/support/ffmpeg/FFmpegCalls.h"

#include "platform/media/FFmpegDriver.h"

#include <mutex>
#include <type_traits>
#include <utility>

// The linker sends every call of main_ffmpeg to __wrap_<its mangled name> and gives the
// driver's own function the name __real_<its mangled name> (CMakeLists.txt names it).
static_assert(std::is_same_v<decltype(&main_ffmpeg), int (*)(int, char**, FFmpegProgressFunction)>,
              "main_ffmpeg's signature changed: give CMakeLists.txt and this file its new mangled name");

namespace {

std::mutex gCallsMutex;
std::vector<std::vector<std::string>> gCalls;

} // namespace

extern "C" int __real__Z11main_ffmpegiPPcSt8functionIFviEE(int argc, char** argv,
                                                           FFmpegProgressFunction progress);

extern "C" int __wrap__Z11main_ffmpegiPPcSt8functionIFviEE(int argc, char** argv,
                                                           FFmpegProgressFunction progress) {
    std::vector<std::string> arguments;
    for (int i = 0; i < argc && argv; ++i)
        arguments.push_back(argv[i] ? argv[i] : "(null)");
    {
        std::lock_guard lock(gCallsMutex);
        gCalls.push_back(std::move(arguments));
    }
    return __real__Z11main_ffmpegiPPcSt8functionIFviEE(argc, argv, std::move(progress));
}

namespace ffmpegcalls {

std::vector<std::vector<std::string>> runs() {
    std::lock_guard lock(gCallsMutex);
    return gCalls;
}

void forget() {
    std::lock_guard lock(gCallsMutex);
    gCalls.clear();
}

} // namespace ffmpegcalls
