/*
 * Reads the kernel's link and route tables over rtnetlink and watches them for change. snapshot
 * opens a socket that joins no groups and sends a link dump, then a route dump, each with its own
 * sequence number. Each reply goes through readDump into readLink or readRoute, which append to
 * one NetworkState, and any failure discards the whole snapshot. watch opens a second socket
 * joined to the link and route groups, plus an eventfd, both owned by a NetlinkWatch. Its thread
 * polls them and calls back after draining each burst of messages. Destroying the watch signals
 * the eventfd and joins the thread.
 */
#include "platform/net/reachability/backends/netlink/NetlinkReachability.h"

#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <net/if.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>
#include <vector>

namespace plat::reachability_backends {

namespace {

// Owns one descriptor and closes it on destruction, with -1 meaning none. Copying is deleted so a
// descriptor is never closed twice.
class Fd {
  public:
    explicit Fd(int fd = -1) : fd_(fd) {}
    ~Fd() {
        if (fd_ >= 0) ::close(fd_);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }

  private:
    int fd_;
};

// Returns a bound NETLINK_ROUTE socket, or -1 after closing it if bind fails. With groups 0 it
// receives only replies to its own requests, and nonzero groups subscribe it to those multicast
// groups.
int openRouteSocket(unsigned groups) {
    const int fd = ::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE);
    if (fd < 0) return -1;
    sockaddr_nl local{};
    local.nl_family = AF_NETLINK;
    local.nl_groups = groups;
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

template <typename Payload>
bool requestDump(int fd, uint16_t type, uint32_t sequence, const Payload& payload) {
    // Header and payload are laid out back to back, and zero-initialising clears any padding sent
    // to the kernel.
    struct {
        nlmsghdr header;
        Payload payload;
    } request{};
    request.header.nlmsg_len = NLMSG_LENGTH(sizeof(Payload));
    request.header.nlmsg_type = type;
    request.header.nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
    request.header.nlmsg_seq = sequence;
    request.payload = payload;
    // A zeroed address, with nl_pid 0, sends to the kernel.
    sockaddr_nl kernel{};
    kernel.nl_family = AF_NETLINK;
    return ::sendto(fd, &request, request.header.nlmsg_len, 0, reinterpret_cast<const sockaddr*>(&kernel),
                    sizeof kernel) == static_cast<ssize_t>(request.header.nlmsg_len);
}

// Reads the answer to one dump, handing each message to `each`; false on an error.
template <typename Each> bool readDump(int fd, uint32_t sequence, Each each) {
    std::vector<char> buffer(1 << 16);
    for (;;) {
        // A dump may arrive in several datagrams, so reading goes on until NLMSG_DONE. A receive
        // timeout, end of stream or any error other than EINTR ends the dump as a failure.
        const ssize_t length = ::recv(fd, buffer.data(), buffer.size(), 0);
        if (length < 0 && errno == EINTR) continue;
        if (length <= 0) return false;
        int left = static_cast<int>(length);
        // NLMSG_OK spelled out: the macro compares the unsigned length with a signed one.
        for (auto* message = reinterpret_cast<const nlmsghdr*>(buffer.data());
             left >= static_cast<int>(sizeof(nlmsghdr)) && message->nlmsg_len >= sizeof(nlmsghdr) &&
             message->nlmsg_len <= static_cast<unsigned>(left);
             message = NLMSG_NEXT(message, left)) {
            // Messages with another sequence number are skipped, so a stray reply cannot end or
            // fail this dump.
            if (message->nlmsg_seq != sequence) continue;
            if (message->nlmsg_type == NLMSG_DONE) return true;
            if (message->nlmsg_type == NLMSG_ERROR) return false;
            each(message);
        }
    }
}

void readLink(const nlmsghdr* message, NetworkState& state) {
    if (message->nlmsg_type != RTM_NEWLINK || message->nlmsg_len < NLMSG_LENGTH(sizeof(ifinfomsg))) return;
    const auto* info = static_cast<const ifinfomsg*>(NLMSG_DATA(message));
    NetworkState::Link link;
    link.index = info->ifi_index;
    // Up needs both IFF_UP and IFF_RUNNING, so an interface that is enabled but has no carrier
    // counts as down.
    link.up = (info->ifi_flags & IFF_UP) && (info->ifi_flags & IFF_RUNNING);
    link.loopback = info->ifi_flags & IFF_LOOPBACK;
    state.links.push_back(link);
}

void readRoute(const nlmsghdr* message, NetworkState& state) {
    if (message->nlmsg_type != RTM_NEWROUTE || message->nlmsg_len < NLMSG_LENGTH(sizeof(rtmsg))) return;
    const auto* info = static_cast<const rtmsg*>(NLMSG_DATA(message));
    if (info->rtm_type != RTN_UNICAST || (info->rtm_family != AF_INET && info->rtm_family != AF_INET6))
        return;
    // rtm_table holds only eight bits. RTA_TABLE, when present, carries the full table id and
    // replaces it.
    uint32_t table = info->rtm_table;
    NetworkState::Route route;
    route.family = info->rtm_family;
    route.prefixLength = info->rtm_dst_len;
    route.linkDown = info->rtm_flags & RTNH_F_LINKDOWN;
    int left = static_cast<int>(RTM_PAYLOAD(message));
    for (const rtattr* attribute = RTM_RTA(info); RTA_OK(attribute, left);
         attribute = RTA_NEXT(attribute, left)) {
        const void* data = RTA_DATA(attribute);
        const size_t size = RTA_PAYLOAD(attribute);
        switch (attribute->rta_type) {
        case RTA_DST:
            // IPv4 fills four bytes and leaves the rest zero. A default route has no RTA_DST, so
            // its destination stays all zero with prefix 0.
            std::memcpy(route.destination.data(), data, std::min(size, route.destination.size()));
            break;
        case RTA_OIF:
            if (size >= sizeof(int)) route.interfaces.push_back(*static_cast<const int*>(data));
            break;
        // Only the presence of a gateway matters, not its address.
        case RTA_GATEWAY:
            route.gateway = true;
            break;
        case RTA_TABLE:
            if (size >= sizeof(uint32_t)) table = *static_cast<const uint32_t*>(data);
            break;
        case RTA_MULTIPATH: {
            int hopsLeft = static_cast<int>(size);
            for (const auto* hop = static_cast<const rtnexthop*>(data); RTNH_OK(hop, hopsLeft);
                 hopsLeft -= RTNH_ALIGN(hop->rtnh_len), hop = RTNH_NEXT(hop)) {
                // Hops whose link is down are left out of the interfaces, so a multipath route
                // with every hop down has none and is never usable. Any multipath route counts as
                // going through a gateway.
                if (!(hop->rtnh_flags & RTNH_F_LINKDOWN)) route.interfaces.push_back(hop->rtnh_ifindex);
                route.gateway = true;
            }
            break;
        }
        default:
            break;
        }
    }
    // Routes in the local table are dropped, so addresses of this host never make a target
    // reachable.
    if (table == RT_TABLE_LOCAL) return;
    state.routes.push_back(std::move(route));
}

class NetlinkWatch final : public ReachabilityBackend::Watch {
  public:
    NetlinkWatch(int socket, int stop, std::function<void()> changed)
        : socket_(socket), stop_(stop), thread_([this, changed = std::move(changed)] { run(changed); }) {}
    ~NetlinkWatch() override {
        const uint64_t one = 1;
        // Writing the eventfd wakes poll in run, and join waits for a callback under way, as the
        // Watch contract needs.
        [[maybe_unused]] ssize_t written = ::write(stop_.get(), &one, sizeof one);
        thread_.join();
    }

  private:
    void run(const std::function<void()>& changed) {
        std::vector<char> buffer(1 << 16);
        pollfd fds[2] = {{socket_.get(), POLLIN, 0}, {stop_.get(), POLLIN, 0}};
        for (;;) {
            // Any poll error other than EINTR ends the thread with no further callbacks.
            if (::poll(fds, 2, -1) < 0) {
                if (errno == EINTR) continue;
                return;
            }
            // The stop signal wins even when messages are also waiting.
            if (fds[1].revents) return;
            if (!fds[0].revents) continue;
            // Drain what has queued up, then call back once.
            for (;;) {
                const ssize_t length = ::recv(socket_.get(), buffer.data(), buffer.size(), MSG_DONTWAIT);
                // Drains without blocking, and EAGAIN ends the drain. ENOBUFS means the socket
                // overran and lost messages, which still leads to a callback. There is one
                // callback per burst, however many messages it held.
                if (length > 0 || (length < 0 && (errno == EINTR || errno == ENOBUFS))) continue;
                break;
            }
            changed();
        }
    }

    Fd socket_;
    Fd stop_;
    std::thread thread_;
};

class NetlinkBackend final : public ReachabilityBackend {
  public:
    std::optional<NetworkState> snapshot() override {
        Fd fd(openRouteSocket(0));
        if (fd.get() < 0) return std::nullopt;
        timeval timeout{2, 0}; // the kernel answers at once; this only bounds a broken socket
        ::setsockopt(fd.get(), SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
        NetworkState state;
        ifinfomsg linkRequest{};
        linkRequest.ifi_family = AF_UNSPEC;
        // Sequence numbers 1 and 2 tie each reply to its own request, and a failure of either dump
        // yields no snapshot.
        if (!requestDump(fd.get(), RTM_GETLINK, 1, linkRequest) ||
            !readDump(fd.get(), 1, [&](const nlmsghdr* m) { readLink(m, state); }))
            return std::nullopt;
        rtmsg routeRequest{};
        routeRequest.rtm_family = AF_UNSPEC;
        if (!requestDump(fd.get(), RTM_GETROUTE, 2, routeRequest) ||
            !readDump(fd.get(), 2, [&](const nlmsghdr* m) { readRoute(m, state); }))
            return std::nullopt;
        return state;
    }

    std::unique_ptr<ReachabilityBackend::Watch> watch(std::function<void()> changed) override {
        const int socket = openRouteSocket(RTMGRP_LINK | RTMGRP_IPV4_ROUTE | RTMGRP_IPV6_ROUTE);
        if (socket < 0) return nullptr;
        const int stop = ::eventfd(0, EFD_CLOEXEC);
        // The socket is closed when the eventfd cannot be made. Once the NetlinkWatch is built, it
        // owns both descriptors.
        if (stop < 0) {
            ::close(socket);
            return nullptr;
        }
        return std::make_unique<NetlinkWatch>(socket, stop, std::move(changed));
    }
};

} // namespace

std::shared_ptr<ReachabilityBackend> makeNetlinkBackend() {
    return std::make_shared<NetlinkBackend>();
}

} // namespace plat::reachability_backends
