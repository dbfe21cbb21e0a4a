#include "platform/services/backends/xdgdirs/UserDirs.h"

#include "platform/foundation/ChildEnvironment.h"

#include <cerrno>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

namespace plat::xdg {

namespace {

constexpr size_t kMaxAnswer = 4096;

std::string withoutTrailingSlashes(std::string path) {
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

} // namespace

std::optional<std::string> userDirectory(const std::string& kind, const std::string& home) {
    int pipeEnds[2];
    if (::pipe2(pipeEnds, O_CLOEXEC) != 0) return std::nullopt;
    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    ::posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], 1);
    ::posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    std::string program = "xdg-user-dir";
    std::string argument = kind;
    char* argv[] = {program.data(), argument.data(), nullptr};
    pid_t pid = -1;
    ChildEnvironment environment;
    const int spawned = ::posix_spawnp(&pid, program.c_str(), &actions, nullptr, argv, environment.entries());
    ::posix_spawn_file_actions_destroy(&actions);
    ::close(pipeEnds[1]);
    std::string answer;
    if (spawned == 0) {
        char chunk[512];
        for (;;) {
            const ssize_t got = ::read(pipeEnds[0], chunk, sizeof chunk);
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) break;
            if (answer.size() < kMaxAnswer) answer.append(chunk, size_t(got));
        }
    }
    ::close(pipeEnds[0]);
    if (spawned != 0) return std::nullopt;
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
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
