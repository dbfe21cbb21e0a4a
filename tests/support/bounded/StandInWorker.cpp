// A worker for plat::runBounded and plat::BoundedWorker that behaves as its first argument
// says, so that each bound and each way of ending is seen on a real process:
//   echo            answers its question reversed
//   answer N        answers N bytes once asked
//   unread N        closes its input unread, then answers N bytes
//   flood           answers without end
//   spin            loops without end once ready
//   xcpu            lowers its own processor-time limit to one second, then loops
//   allocate        allocates and touches memory without end once asked
//   touch-reserved  reserves address space before it is ready, touches it without end after
//   crash           SIGSEGV once asked
//   exit N          exits with status N once asked
//   unready-exit    exits with status 0 before it is ready
//   sleep [FILE]    never answers (first writes its process id to FILE)
//   silent          never even says it is ready
//   garbage         writes something other than the ready byte first
//   network         tries a TCP socket to 127.0.0.1 and an io_uring, and tells the errors
//   report          tells the place it runs in (descriptors, limits, signals, group, filter)
//   grandchild      starts a process that would outlive it, tells its id, exits
//   serve ACT...    answers framed questions (each a length of 8 bytes, little-endian, then
//                   its bytes; read and written here by its own code, apart from the
//                   program's) until its input ends: the first question as the first ACT
//                   says, the second as the second, and so on; `echo` once they run out:
//     echo            answers the question reversed
//     burn MS         uses MS milliseconds of processor time, then echoes
//     keep MIB        takes MIB MiB of memory, writes them and keeps them, then echoes
//     use MIB         takes MIB MiB of memory, writes them and gives them back, then echoes
//     report, network, spin, allocate, crash, exit N, grandchild: as the modes of those
//                     names (their answers framed)
//     sleep [FILE]    never answers (first writes its process id to FILE, an absolute path)
//     answer N        says its answer has N bytes, then writes that many (without end for
//                     N past what a pipe ever takes)
//     extra           echoes, and writes one byte more than it said
//     unread          answers having read the question's length only, then waits
//     pid             answers its process id
#include "platform/foundation/BoundedProcess.h"

#include <arpa/inet.h>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <netinet/in.h>
#include <string>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <vector>

namespace {

void writeAll(const char* data, size_t size) {
    while (size > 0) {
        const ssize_t put = ::write(1, data, size);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) ::_exit(1);
        data += put;
        size -= size_t(put);
    }
}

void say(const std::string& text) {
    writeAll(text.data(), text.size());
}

void sayReady() {
    say(std::string(1, plat::kReadyByte));
}

std::string readQuestion() {
    std::string question;
    char chunk[65536];
    for (;;) {
        const ssize_t got = ::read(0, chunk, sizeof chunk);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return question;
        question.append(chunk, size_t(got));
    }
}

[[noreturn]] void waitForEver() {
    for (;;)
        ::pause();
}

[[noreturn]] void spin() {
    volatile unsigned long turns = 0;
    for (;;)
        turns = turns + 1;
}

void sayBytes(size_t count) {
    const std::string block(65536, 'a');
    for (; count > block.size(); count -= block.size())
        say(block);
    writeAll(block.data(), count);
}

char* volatile lastChunk = nullptr; // so that no allocation below is left out

[[noreturn]] void allocateWithoutEnd() {
    constexpr size_t kChunk = 1u << 20;
    for (;;) {
        char* chunk = new char[kChunk];
        std::memset(chunk, 1, kChunk);
        lastChunk = chunk;
    }
}

std::string limit(int resource) {
    rlimit value{};
    ::getrlimit(resource, &value);
    auto text = [](rlim_t v) { return v == RLIM_INFINITY ? std::string("inf") : std::to_string(v); };
    return text(value.rlim_cur) + "/" + text(value.rlim_max);
}

std::string openDescriptors() {
    std::string list;
    DIR* dir = ::opendir("/proc/self/fd");
    if (!dir) return "?";
    while (const dirent* entry = ::readdir(dir)) {
        if (entry->d_name[0] == '.' || std::atoi(entry->d_name) == ::dirfd(dir)) continue;
        list += (list.empty() ? "" : ",") + std::string(entry->d_name);
    }
    ::closedir(dir);
    return list;
}

// The lines of /proc/self/status about signals, privileges and the filter.
std::string statusLines() {
    std::ifstream status("/proc/self/status");
    std::string line, kept;
    while (std::getline(status, line))
        for (const char* name : {"SigBlk:", "SigIgn:", "NoNewPrivs:", "Seccomp:"})
            if (line.rfind(name, 0) == 0) kept += line + "\n";
    return kept;
}

std::string report() {
    int withheld = 0;
    for (char** entry = environ; *entry; ++entry)
        if (std::strncmp(*entry, "JIBBERLOO_", 10) == 0) ++withheld;
    int deathSignal = 0;
    ::prctl(PR_GET_PDEATHSIG, &deathSignal);
    return "fds: " + openDescriptors() + "\ncore: " + limit(RLIMIT_CORE) + "\ncpu: " + limit(RLIMIT_CPU) +
           "\nas: " + limit(RLIMIT_AS) + "\nownGroup: " + std::to_string(::getpgrp() == ::getpid()) +
           "\ndeathSignal: " + std::to_string(deathSignal) + "\nourVariables: " + std::to_string(withheld) +
           "\n" + statusLines();
}

std::string network() {
    std::string said;
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) {
        said = "socket: " + std::to_string(errno);
    } else {
        sockaddr_in peer{};
        peer.sin_family = AF_INET;
        peer.sin_port = htons(9);
        peer.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        said =
            "socket: made, connect: " +
            std::to_string(::connect(fd, reinterpret_cast<sockaddr*>(&peer), sizeof peer) == 0 ? 0 : errno);
    }
    char parameters[512] = {}; // io_uring_params, with room
    const long ring = ::syscall(__NR_io_uring_setup, 4, parameters);
    return said + "\nio_uring: " + std::to_string(ring >= 0 ? 0 : errno) + "\n";
}

// The frames, read and written here apart from the program's code for them.
std::string frameLength(uint64_t length) {
    std::string bytes;
    for (int i = 0; i < 8; ++i)
        bytes.push_back(char((length >> (8 * i)) & 0xff));
    return bytes;
}

// Reads `size` bytes unless the input ends first; how many it read.
size_t readExactly(char* into, size_t size) {
    size_t done = 0;
    while (done < size) {
        const ssize_t got = ::read(0, into + done, size - done);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        done += size_t(got);
    }
    return done;
}

void answerFramed(const std::string& answer) {
    say(frameLength(answer.size()) + answer);
}

struct Act {
    std::string name;
    uint64_t number = 0;
    std::string file;
};

std::vector<Act> actsOf(int argc, char** argv) {
    std::vector<Act> acts;
    for (int i = 2; i < argc; ++i) {
        Act act;
        act.name = argv[i];
        const bool counted = act.name == "burn" || act.name == "keep" || act.name == "use" ||
                             act.name == "exit" || act.name == "answer";
        if (counted && i + 1 < argc) act.number = std::strtoull(argv[++i], nullptr, 10);
        if (act.name == "sleep" && i + 1 < argc && argv[i + 1][0] == '/') act.file = argv[++i];
        acts.push_back(act);
    }
    return acts;
}

double processorSeconds() {
    timespec now{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

// `mebibytes` of fresh memory, every page written; exits as out of memory when refused.
char* takeMemory(size_t mebibytes) {
    void* taken =
        ::mmap(nullptr, mebibytes << 20, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (taken == MAP_FAILED) ::_exit(plat::kExitOutOfMemory);
    std::memset(taken, 1, mebibytes << 20);
    return static_cast<char*>(taken);
}

void perform(const Act& act, const std::string& question) {
    const std::string echo(question.rbegin(), question.rend());
    if (act.name == "burn") {
        const double until = processorSeconds() + double(act.number) / 1000;
        volatile unsigned long turns = 0;
        while (processorSeconds() < until)
            turns = turns + 1;
    }
    if (act.name == "keep") lastChunk = takeMemory(act.number);
    if (act.name == "use") ::munmap(takeMemory(act.number), act.number << 20);
    if (act.name == "report") return answerFramed(report());
    if (act.name == "network") return answerFramed(network());
    if (act.name == "spin") spin();
    if (act.name == "allocate") allocateWithoutEnd();
    if (act.name == "crash") std::raise(SIGSEGV);
    if (act.name == "exit") ::_exit(int(act.number));
    if (act.name == "grandchild") {
        const pid_t grandchild = ::fork();
        if (grandchild == 0) {
            ::alarm(60); // never left behind for long, whatever the test finds
            waitForEver();
        }
        return answerFramed(std::to_string(grandchild));
    }
    if (act.name == "sleep") {
        if (!act.file.empty()) std::ofstream(act.file) << ::getpid();
        waitForEver();
    }
    if (act.name == "answer") {
        say(frameLength(act.number));
        sayBytes(act.number);
        return;
    }
    if (act.name == "extra") return say(frameLength(echo.size()) + echo + "!");
    if (act.name == "pid") return answerFramed(std::to_string(::getpid()));
    answerFramed(echo);
}

int serve(const std::vector<Act>& acts) {
    sayReady();
    for (size_t asked = 0;; ++asked) {
        const Act act = asked < acts.size() ? acts[asked] : Act{"echo", 0, {}};
        char length[8];
        const size_t got = readExactly(length, sizeof length);
        if (got == 0) return 0;
        if (got < sizeof length) return 2;
        if (act.name == "unread") {
            answerFramed("unread");
            waitForEver();
        }
        uint64_t size = 0;
        for (int i = 0; i < 8; ++i)
            size |= uint64_t(static_cast<unsigned char>(length[i])) << (8 * i);
        std::string question(size, '\0');
        if (readExactly(question.data(), question.size()) < question.size()) return 2;
        perform(act, question);
    }
}

} // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    const size_t count = argc > 2 ? std::strtoull(argv[2], nullptr, 10) : 0;
    if (mode == "silent") waitForEver();
    if (mode == "unready-exit") return 0;
    if (mode == "serve") return serve(actsOf(argc, argv));
    if (mode == "garbage") {
        say("<html>");
        waitForEver();
    }
    if (mode == "xcpu") {
        rlimit processorTime{};
        ::getrlimit(RLIMIT_CPU, &processorTime);
        processorTime.rlim_cur = 1;
        ::setrlimit(RLIMIT_CPU, &processorTime);
    }
    constexpr size_t kReserved = size_t(1) << 30;
    void* reserved = nullptr;
    if (mode == "touch-reserved")
        reserved = ::mmap(nullptr, kReserved, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    sayReady();
    if (mode == "unread") {
        ::close(0);
        sayBytes(count);
        return 0;
    }
    if (mode == "flood") sayBytes(~size_t(0));
    if (mode == "spin" || mode == "xcpu") spin();
    if (mode == "sleep") {
        if (argc > 2) {
            const std::string pid = std::to_string(::getpid());
            std::ofstream(argv[2]) << pid;
        }
        waitForEver();
    }
    const std::string question = readQuestion();
    if (mode == "echo") say(std::string(question.rbegin(), question.rend()));
    if (mode == "answer") sayBytes(count);
    if (mode == "allocate") allocateWithoutEnd();
    if (mode == "touch-reserved") {
        if (reserved == MAP_FAILED) return 2;
        for (size_t done = 0; done < kReserved; done += 1u << 20) {
            char* chunk = static_cast<char*>(reserved) + done;
            ::mprotect(chunk, 1u << 20, PROT_READ | PROT_WRITE);
            std::memset(chunk, 1, 1u << 20);
        }
        waitForEver();
    }
    if (mode == "crash") std::raise(SIGSEGV);
    if (mode == "exit") ::_exit(int(count));
    if (mode == "network") say(network());
    if (mode == "report") say(report());
    if (mode == "grandchild") {
        const pid_t grandchild = ::fork();
        if (grandchild == 0) {
            ::alarm(60); // never left behind for long, whatever the test finds
            waitForEver();
        }
        say(std::to_string(grandchild));
    }
    return 0;
}
