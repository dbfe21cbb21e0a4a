#pragma once
// A D-Bus session bus address for keyring tests that takes every connection and never says
// a word (a bus that is there but does not answer), and counts the connections it took.
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace testenv {

class SilentBus {
  public:
    // The bus's socket is `folder`/bus.
    explicit SilentBus(const std::string& folder) : path_(folder + "/bus") {
        listener_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path_.c_str());
        if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(listener_, 8) != 0)
            throw std::runtime_error("silent bus: cannot listen on " + path_);
        acceptor_ = std::thread([this] {
            for (;;) {
                const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
                if (fd < 0) {
                    if (stopping_) return;
                    continue;
                }
                std::lock_guard lock(mutex_);
                taken_.push_back(fd); // held open, unanswered, until the bus goes
            }
        });
    }
    ~SilentBus() {
        stopping_ = true;
        ::shutdown(listener_, SHUT_RDWR); // wakes the accepting thread
        acceptor_.join();
        for (int fd : taken_)
            ::close(fd);
        ::close(listener_);
    }
    SilentBus(const SilentBus&) = delete;
    SilentBus& operator=(const SilentBus&) = delete;

    // The value for DBUS_SESSION_BUS_ADDRESS.
    std::string address() const { return "unix:path=" + path_; }
    int connections() const {
        std::lock_guard lock(mutex_);
        return int(taken_.size());
    }

  private:
    std::string path_;
    int listener_ = -1;
    std::atomic<bool> stopping_{false};
    std::thread acceptor_;
    mutable std::mutex mutex_;
    std::vector<int> taken_;
};

} // namespace testenv
