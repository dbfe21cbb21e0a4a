// The rtnetlink backend against the real kernel, in a network namespace of the test's own
// whose default route comes and goes. The namespace has only its loopback and a veth
// pair whose two ends both stay inside it, and IPv6 is off there, so nothing is sent
// anywhere.
#include "platform/foundation/RunLoop.h"
#include "platform/net/reachability/NetworkReachability.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sched.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kSkip = 77;

struct Child {
    int fd;
    void say(const std::string& line) const {
        const std::string text = line + "\n";
        [[maybe_unused]] ssize_t written = ::write(fd, text.data(), text.size());
    }
};

bool run(const Child& child, const std::string& command) {
    const int status = std::system((command + " 2>&1").c_str());
    child.say("$ " + command + (status == 0 ? "" : "  (failed)"));
    return status == 0;
}

void recordFlags(plat::NetworkReachability&, uint32_t flags, void* info) {
    static_cast<std::vector<uint32_t>*>(info)->push_back(flags);
}

// Runs in the forked child, inside the new namespace; the exit code tells the parent.
int scenario(const Child& child) {
    if (::unshare(CLONE_NEWNET) != 0) {
        child.say(std::string("cannot make a network namespace: ") + std::strerror(errno));
        return kSkip;
    }
    for (const char* knob :
         {"/proc/sys/net/ipv6/conf/all/disable_ipv6", "/proc/sys/net/ipv6/conf/default/disable_ipv6"})
        std::ofstream(knob) << "1\n";
    if (std::system("ip link add jibv0 type veth peer name jibv1 >/dev/null 2>&1") != 0) {
        child.say("cannot make a veth pair in the namespace");
        return kSkip;
    }

    plat::RunLoop loop(plat::RunLoop::Mode::Real);
    sockaddr_in zero{};
    zero.sin_family = AF_INET;
    auto internet = plat::NetworkReachability::createWithAddress(zero);
    std::vector<uint32_t> seen;
    internet->setCallback(recordFlags, &seen);
    uint32_t flags = 0xffff;
    if (!internet->getFlags(flags) || flags != 0) {
        child.say("a fresh namespace reads as reachable, or cannot be read");
        return 1;
    }
    if (!internet->scheduleWithRunLoop(loop)) {
        child.say("cannot watch the namespace's links and routes");
        return 1;
    }

    // Each step changes the network and waits for the callback it should bring.
    const std::pair<const char*, uint32_t> steps[] = {
        {"ip link set jibv1 up && ip link set jibv0 up && ip route add default dev jibv0",
         plat::kReachabilityFlagReachable},
        {"ip link set jibv1 down", 0}, // the peer goes, jibv0 loses its carrier, the route stays
        {"ip link set jibv1 up", plat::kReachabilityFlagReachable},
        {"ip route del default", 0},
        {"ip route add default dev jibv0", plat::kReachabilityFlagReachable},
        {"ip link set jibv0 down", 0},
    };
    for (const auto& [command, expected] : steps) {
        seen.clear();
        if (!run(child, command)) return 1;
        const double deadline = loop.now() + 20.0; // a bound for a broken watch, not a speed target
        while (seen.empty() && loop.now() < deadline)
            loop.runUntil(loop.now() + 0.05);
        if (seen.size() != 1 || seen[0] != expected) {
            child.say("  expected one callback with flags " + std::to_string(expected) + ", got " +
                      std::to_string(seen.size()) +
                      (seen.empty() ? "" : " ending in " + std::to_string(seen.back())));
            return 1;
        }
        child.say("  callback with flags " + std::to_string(seen[0]));
    }
    internet->unscheduleFromRunLoop();
    return 0;
}

TEST(NetlinkReachability, FollowsTheDefaultRouteOfANamespaceOfItsOwn) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to make a network namespace (unshare -n)";
    if (std::system("command -v ip >/dev/null 2>&1") != 0) GTEST_SKIP() << "needs the ip command (iproute2)";
    int pipeFds[2];
    ASSERT_EQ(::pipe(pipeFds), 0);
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        ::close(pipeFds[0]);
        ::_exit(scenario(Child{pipeFds[1]}));
    }
    ::close(pipeFds[1]);
    std::string log;
    char buffer[512];
    for (ssize_t n; (n = ::read(pipeFds[0], buffer, sizeof buffer)) > 0;)
        log.append(buffer, static_cast<size_t>(n));
    ::close(pipeFds[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status)) << log;
    if (WEXITSTATUS(status) == kSkip) GTEST_SKIP() << log;
    EXPECT_EQ(WEXITSTATUS(status), 0) << log;
}

} // namespace
