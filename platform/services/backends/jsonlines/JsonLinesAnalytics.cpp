#include "platform/services/backends/jsonlines/JsonLinesAnalytics.h"

#include <nlohmann/json.hpp>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace plat::analytics_backends {

namespace {

class JsonLinesFile final : public AnalyticsBackend {
  public:
    explicit JsonLinesFile(int fd) : fd_(fd) {}
    ~JsonLinesFile() override { ::close(fd_); }

    void send(const AnalyticsEvent& event) override {
        std::string line = jsonLine(event) + "\n";
        const char* data = line.data();
        size_t left = line.size();
        while (left > 0) {
            ssize_t written = ::write(fd_, data, left);
            if (written < 0 && errno == EINTR) continue;
            if (written <= 0) return;
            data += written;
            left -= size_t(written);
        }
    }

  private:
    int fd_;
};

} // namespace

std::string jsonLine(const AnalyticsEvent& event) {
    nlohmann::ordered_json line;
    line["time"] = event.time;
    line["event"] = event.name;
    if (!event.arguments.empty()) {
        nlohmann::ordered_json args = nlohmann::ordered_json::object();
        for (const auto& argument : event.arguments)
            std::visit([&](const auto& v) { args[argument.first] = v; }, argument.second);
        line["args"] = std::move(args);
    }
    // Replace rather than throw on text that is not UTF-8: an event is never worth a crash.
    return line.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

std::unique_ptr<AnalyticsBackend> openJsonLinesFile(const std::string& path, std::string& error) {
    int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) {
        error = "cannot open the analytics event file " + path + ": " + std::strerror(errno);
        return nullptr;
    }
    return std::make_unique<JsonLinesFile>(fd);
}

} // namespace plat::analytics_backends
