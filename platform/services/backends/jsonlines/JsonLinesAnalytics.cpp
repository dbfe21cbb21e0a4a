#include "platform/services/backends/jsonlines/JsonLinesAnalytics.h"

#include "platform/foundation/JSON.h"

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
    // Written by hand to keep the keys in this order; text that is not UTF-8 is replaced
    // rather than refused: an event is never worth a crash.
    auto number = [](double value) { return jsonText(PropertyValue(value)).value_or("null"); };
    auto value = [&](const AnalyticsValue& v) -> std::string {
        if (const auto* text = std::get_if<std::string>(&v)) return jsonQuoted(*text);
        if (const auto* whole = std::get_if<int64_t>(&v)) return std::to_string(*whole);
        if (const auto* real = std::get_if<double>(&v)) return number(*real);
        return std::get<bool>(v) ? "true" : "false";
    };
    std::string line = "{\"time\":" + number(event.time) + ",\"event\":" + jsonQuoted(event.name);
    if (!event.arguments.empty()) {
        line += ",\"args\":{";
        bool first = true;
        for (const auto& [key, argument] : event.arguments) {
            line += (first ? "" : ",") + jsonQuoted(key) + ":" + value(argument);
            first = false;
        }
        line += "}";
    }
    return line + "}";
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
