#include "platform/services/backends/xdgdirs/UserDirs.h"

#include "platform/foundation/ChildEnvironment.h"
#include "platform/services/SpawnSettings.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace plat::xdg {

namespace {

using Deadline = std::chrono::steady_clock::time_point;

constexpr size_t kMaxAnswer = 4096;

std::string withoutTrailingSlashes(std::string path) {
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

// Milliseconds left until `deadline`, rounded up; 0 once it has passed.
int millisecondsLeft(Deadline deadline) {
    const auto left = deadline - std::chrono::steady_clock::now();
    if (left <= std::chrono::steady_clock::duration::zero()) return 0;
    return int(std::chrono::ceil<std::chrono::milliseconds>(left).count());
}

// Reads the child's output until it closes its end; false when `deadline` came first.
bool readAnswer(int fd, Deadline deadline, std::string& answer) {
    char chunk[512];
    for (;;) {
        pollfd ready{fd, POLLIN, 0};
        const int waited = ::poll(&ready, 1, millisecondsLeft(deadline));
        if (waited < 0 && errno == EINTR) continue;
        if (waited <= 0) return false;
        const ssize_t got = ::read(fd, chunk, sizeof chunk);
        if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (got < 0) return false;
        if (got == 0) return true;
        if (answer.size() < kMaxAnswer) answer.append(chunk, size_t(got));
    }
}

// Reaps the child once it has ended; false when `deadline` came first.
bool reapBy(pid_t pid, Deadline deadline, int& status) {
    for (;;) {
        const pid_t reaped = ::waitpid(pid, &status, WNOHANG);
        if (reaped == pid) return true;
        if (reaped < 0 && errno != EINTR) return errno == ECHILD; // reaped already (SIGCHLD ignored)
        if (millisecondsLeft(deadline) == 0) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

// Stops the child and whatever it started (its process group), and reaps it.
void stop(pid_t pid) {
    ::kill(-pid, SIGKILL);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
}

} // namespace

std::optional<std::string> userDirectory(const std::string& kind, const std::string& home) {
    int pipeEnds[2];
    if (::pipe2(pipeEnds, O_CLOEXEC) != 0) return std::nullopt;
    SpawnSettings settings(pipeEnds[1]);
    settings.startOwnProcessGroup();
    std::string program = "xdg-user-dir";
    std::string argument = kind;
    char* argv[] = {program.data(), argument.data(), nullptr};
    pid_t pid = -1;
    ChildEnvironment environment;
    const Deadline deadline = std::chrono::steady_clock::now() + kAnswerPatience;
    const int spawned = ::posix_spawnp(&pid, program.c_str(), &settings.actions, &settings.attributes, argv,
                                       environment.entries());
    ::close(pipeEnds[1]);
    std::string answer;
    const bool answered = spawned == 0 && readAnswer(pipeEnds[0], deadline, answer);
    ::close(pipeEnds[0]);
    if (spawned != 0) return std::nullopt;
    int status = 0;
    if (!answered || !reapBy(pid, deadline, status)) {
        stop(pid);
        return std::nullopt;
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
    while (!answer.empty() && (answer.back() == '\n' || answer.back() == '\r'))
        answer.pop_back();
    if (answer.empty() || answer.front() != '/' || answer.size() >= kMaxAnswer ||
        answer.find('\n') != std::string::npos)
        return std::nullopt;
    answer = withoutTrailingSlashes(answer);
    if (answer == withoutTrailingSlashes(home)) return std::nullopt;
    return answer;
}

} // namespace plat::xdg
