#include "platform/services/backends/xdgopen/XdgOpen.h"

#include "platform/foundation/ChildEnvironment.h"
#include "platform/services/SpawnSettings.h"

#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <gio/gio.h>
#include <mutex>
#include <spawn.h>
#include <sys/wait.h>
#include <system_error>
#include <thread>

namespace plat::url_opener_backends {

struct XdgOpen::Children {
    std::mutex mutex;
    std::condition_variable ended;
    int running = 0;
};

XdgOpen::XdgOpen(std::string program)
    : program_(std::move(program)), children_(std::make_shared<Children>()) {}

XdgOpen::~XdgOpen() = default;

URLOpenResult XdgOpen::open(const std::string& url) {
    SpawnSettings settings;
    std::string program = program_;
    std::string argument = url;
    char* argv[] = {program.data(), argument.data(), nullptr};
    pid_t pid = -1;
    ChildEnvironment environment;
    const int error = ::posix_spawnp(&pid, program.c_str(), &settings.actions, &settings.attributes, argv,
                                     environment.entries());
    if (error != 0) return {false, "cannot start " + program_ + ": " + std::strerror(error)};

    {
        std::lock_guard lock(children_->mutex);
        ++children_->running;
    }
    auto reap = [children = children_, pid] {
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        std::lock_guard lock(children->mutex);
        --children->running;
        children->ended.notify_all();
    };
    try {
        std::thread(reap).detach();
    } catch (const std::system_error&) {
        // No thread to spare: reap here rather than leave a zombie.
        reap();
    }
    return {true, ""};
}

bool XdgOpen::hasHandlerForScheme(const std::string& scheme) {
    GAppInfo* handler = ::g_app_info_get_default_for_uri_scheme(scheme.c_str());
    if (handler == nullptr) return false;
    ::g_object_unref(handler);
    return true;
}

void XdgOpen::waitForChildren() {
    std::unique_lock lock(children_->mutex);
    children_->ended.wait(lock, [&] { return children_->running == 0; });
}

} // namespace plat::url_opener_backends
