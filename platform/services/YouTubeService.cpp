/*
 * Uploads a video with its metadata as one multipart Atom request, logging in first when both a
 * username and a password are set. fetchEntryByInsertingEntry checks the developer key, the hosts
 * and the feed URL, builds the whole upload body, and starts either the login or the upload
 * through an Exchange, which is the connection delegate. When the login succeeds, Exchange puts
 * the token into the upload and starts it; when the upload finishes, the answer's links become a
 * YouTubeEntry. The Exchange holds the ticket alive until it finishes or is cancelled, and finish
 * runs the completion at most once. setupProblem turns the same setting checks into one message
 * for an alert.
 */
#include "platform/services/YouTubeService.h"

#include "platform/foundation/MarkupText.h"
#include "platform/foundation/PercentEncoding.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Settings.h"
#include "platform/net/URLConnection.h"
#include "platform/services/backends/expat/AtomEntryReader.h"

#include <algorithm>
#include <cctype>
#include <memory>
#include <optional>

namespace plat {

namespace {

// 16 << 10 = 16384 bytes, the cap given to the login request's maximumBodyBytes.
constexpr size_t kLoginAnswerLimit = 16 << 10;
constexpr size_t kDeveloperKeyLength = 98;
// What isDeveloperKey accepts, as messages say it (the letters are ASCII ones only).
constexpr const char* kDeveloperKeyForm = "98 characters: letters a-z and A-Z, digits, \"-\" and \"_\"";
constexpr double kUploadDuration = 3600.0; // a slow line may take long over a large video
constexpr const char* kLoginPath = "/accounts/ClientLogin";

// Only space, tab, CR and LF count as blanks.
std::string_view trimmed(std::string_view text) {
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!text.empty() && blank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && blank(text.back()))
        text.remove_suffix(1);
    return text;
}

// A host name or IPv4 address, or an IPv6 address in brackets, with an optional port.
bool isHostAndPort(std::string_view host) {
    if (host.empty()) return false;
    std::string_view name = host, port;
    if (host.front() == '[') {
        const size_t close = host.find(']');
        if (close == std::string_view::npos || close < 2) return false;
        for (char c : host.substr(1, close - 1))
            if (!std::isxdigit(static_cast<unsigned char>(c)) && c != ':' && c != '.') return false;
        // A bracketed address has been checked character by character already, so no name is left
        // to check.
        name = {};
        if (close + 1 < host.size()) {
            if (host[close + 1] != ':') return false;
            port = host.substr(close + 2);
            if (port.empty()) return false;
        }
    } else if (const size_t colon = host.find(':'); colon != std::string_view::npos) {
        name = host.substr(0, colon);
        port = host.substr(colon + 1);
        if (name.empty() || port.empty()) return false;
    }
    for (char c : name)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '.' && c != '-') return false;
    // A port may have at most five digits.
    if (port.size() > 5) return false;
    for (char c : port)
        if (!std::isdigit(static_cast<unsigned char>(c))) return false;
    return true;
}

bool isDeveloperKey(std::string_view key) {
    return key.size() == kDeveloperKeyLength && std::all_of(key.begin(), key.end(), [](char c) {
               return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_';
           });
}

// A token goes into a header: visible ASCII only.
bool isToken(std::string_view token) {
    // Only bytes from '!' up to '~' are accepted; a space or control character in the token is
    // refused.
    return !token.empty() &&
           std::all_of(token.begin(), token.end(), [](char c) { return c > ' ' && c < 127; });
}

// What messages call the service when its settings keep it from working.
constexpr const char* kVideoSite = "The video site";

// "the setting \"<key>\" is <what>".
std::string malformed(const char* key, const std::string& what) {
    return std::string("the setting \"") + key + "\" is " + what;
}

// Returns the host, or sets `problem` and returns nothing: the not-set-up text names the key when
// it is missing or empty, and calls it malformed when isHostAndPort refuses it.
std::optional<std::string> hostSetting(const Settings& settings, const char* key, std::string& problem) {
    const std::optional<std::string> host = settings.string(key);
    if (!host || host->empty()) {
        problem = settings.notSetUpText(kVideoSite, std::vector<std::string>{key});
        return std::nullopt;
    }
    if (!isHostAndPort(*host)) {
        problem = settings.notSetUpText(kVideoSite, malformed(key, "no host name"), 1);
        return std::nullopt;
    }
    return host;
}

// The description goes under kLocalizedDescriptionKey, where callers look for the text to show.
YouTubeError describedError(std::string domain, int64_t code, std::string description) {
    YouTubeError error{std::move(domain), code, {}};
    error.userInfo[kLocalizedDescriptionKey] = std::move(description);
    return error;
}

// Every user-supplied text is escaped before it goes into the markup, keywords are first
// normalised by keywordsFromString, and the private flag adds one empty element.
std::string atomEntry(const YouTubeMediaGroup& group) {
    std::string xml =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<entry xmlns=\"http://www.w3.org/2005/Atom\" xmlns:media=\"http://search.yahoo.com/mrss/\""
        " xmlns:yt=\"http://gdata.youtube.com/schemas/2007\">\n"
        "<media:group>\n";
    xml += "<media:title type=\"plain\">" + plat::escapeMarkup(group.title) + "</media:title>\n";
    xml += "<media:description type=\"plain\">" + plat::escapeMarkup(group.description) +
           "</media:description>\n";
    xml += "<media:category scheme=\"" + plat::escapeMarkup(group.categoryScheme) + "\">" +
           plat::escapeMarkup(group.category) + "</media:category>\n";
    xml +=
        "<media:keywords>" + plat::escapeMarkup(keywordsFromString(group.keywords)) + "</media:keywords>\n";
    if (group.isPrivate) xml += "<yt:private/>\n";
    xml += "</media:group>\n</entry>\n";
    return xml;
}

// A boundary that occurs in neither part.
std::string boundaryFor(std::string_view xml, std::string_view data) {
    // Tries "END_OF_PART_0", then "END_OF_PART_1" and so on; if the video data happens to contain
    // the first, the second is used.
    for (unsigned n = 0;; ++n) {
        std::string boundary = "END_OF_PART_" + std::to_string(n);
        if (xml.find(boundary) == std::string_view::npos && data.find(boundary) == std::string_view::npos)
            return boundary;
    }
}

} // namespace

std::string mimeTypeForFile(const std::string& path, const std::string& defaultType) {
    static const std::map<std::string, std::string> kTypes = {
        {"3gp", "video/3gpp"},  {"avi", "video/x-msvideo"},  {"flv", "video/x-flv"},
        {"m4v", "video/x-m4v"}, {"mkv", "video/x-matroska"}, {"mov", "video/quicktime"},
        {"mp4", "video/mp4"},   {"mpeg", "video/mpeg"},      {"mpg", "video/mpeg"},
        {"webm", "video/webm"}, {"wmv", "video/x-ms-wmv"},
    };
    // Only the last path component is looked at, so "/a.b/c" has no extension and gets the
    // default.
    const std::string name = path.substr(path.find_last_of('/') + 1); // npos + 1 == 0
    const size_t dot = name.find_last_of('.');
    // A name with no dot, or whose only dot is the leading one such as ".mp4", gets the default
    // type.
    if (dot == std::string::npos || dot == 0) return defaultType;
    std::string extension = name.substr(dot + 1);
    // Case is ignored, so "Clip.MOV" maps to "video/quicktime".
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    const auto it = kTypes.find(extension);
    return it == kTypes.end() ? defaultType : it->second;
}

// Splits at commas, trims each piece and drops empty ones: " a, ,b ," becomes "a, b".
std::string keywordsFromString(std::string_view text) {
    std::string joined;
    for (;;) {
        const size_t comma = text.find(',');
        const std::string_view keyword = trimmed(text.substr(0, comma));
        if (!keyword.empty()) {
            if (!joined.empty()) joined += ", ";
            joined += keyword;
        }
        if (comma == std::string_view::npos) return joined;
        text.remove_prefix(comma + 1);
    }
}

// Returns the first link whose rel is "self", or null when there is none.
const YouTubeLink* YouTubeEntry::selfLink() const {
    const auto it =
        std::find_if(links.begin(), links.end(), [](const YouTubeLink& l) { return l.rel == "self"; });
    return it == links.end() ? nullptr : &*it;
}

// "SID=x\nAuth=abc\r\n" gives {Auth: abc, SID: x}: lines split at LF, a trailing CR is dropped,
// and lines with no '=' or starting with '=' are skipped.
std::map<std::string, std::string> parseClientLoginAnswer(std::string_view text) {
    std::map<std::string, std::string> fields;
    while (!text.empty()) {
        const size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        const size_t equals = line.find('=');
        if (equals == std::string_view::npos || equals == 0) continue;
        // emplace keeps the first value when a key repeats.
        fields.emplace(std::string(line.substr(0, equals)), std::string(line.substr(equals + 1)));
    }
    return fields;
}

// One upload's exchanges: the login (when there are credentials), then the upload. It
// keeps its ticket alive while it runs, so the caller may let go of it.
struct YouTubeServiceTicket::Exchange final : URLConnectionDelegate, std::enable_shared_from_this<Exchange> {
    enum class Phase { Login, Upload, Done };

    // Raw pointer to the ticket, valid while keepAlive holds it.
    YouTubeServiceTicket* ticket = nullptr;
    // Set at start and released by finish or cancel; while it is set, the caller may drop its own
    // ticket pointer.
    std::shared_ptr<YouTubeServiceTicket> keepAlive;
    Phase phase = Phase::Done;
    // Built before the login, so it waits here until the token arrives; finish and cancel clear
    // it.
    URLRequest upload; // moved to its connection when it starts
    // Size of the whole multipart body; uploaded() reports it as both sent and total when the
    // transport has reported fewer bytes.
    uint64_t uploadBytes = 0;
    std::shared_ptr<URLConnection> connection;
    int status = 0;
    std::string body;
    uint64_t delivered = 0;
    YouTubeService::ProgressHandler progress;
    YouTubeService::Completion completion;

    // The request goes to the connection as it is (a video is not copied again).
    void begin(URLRequest request, Phase next) {
        phase = next;
        status = 0;
        body.clear();
        connection = URLConnection::start(std::move(request), this);
        if (!connection) failLater("The video site's address is not valid.");
    }

    // Fails from the run loop, so that no completion runs inside the call that started it.
    void failLater(const std::string& problem) {
        // Captures the exchange through the ticket's shared pointer, so it outlives this call
        // until the posted closure runs; if the exchange is Done by then (for example cancelled),
        // finish ignores the call.
        RunLoop::main().post([self = keepAlive ? keepAlive->exchange_ : nullptr,
                              error = describedError(kYouTubeServiceErrorDomain, 0, problem)] {
            if (self) self->finish(nullptr, error);
        });
    }

    void connectionDidReceiveResponse(URLConnection&, const URLResponse& response) override {
        // A new response discards any earlier body, so body holds only the latest response's data.
        status = response.statusCode;
        body.clear();
    }
    void connectionDidReceiveData(URLConnection&, std::string_view bytes) override { body.append(bytes); }
    void connectionDidSendBodyData(URLConnection&, int64_t sent, int64_t total) override {
        // Progress is reported only during the upload and only when the total is known.
        if (phase != Phase::Upload || total <= 0) return;
        delivered = uint64_t(sent);
        // If the handler cancels, the ticket may go, and with it the ticket's reference to this
        // exchange; this local reference keeps `this` alive until the call returns.
        auto self = shared_from_this(); // the handler may cancel, and so end the ticket
        if (progress) progress(*ticket, uint64_t(sent), uint64_t(total));
    }
    void connectionDidFail(URLConnection&, const NetError& error) override {
        // The transport's own domain and code are passed on unchanged.
        finish(nullptr, describedError(error.domain, error.code, error.localizedDescription));
    }
    void connectionDidFinishLoading(URLConnection&) override {
        auto self = shared_from_this(); // the last progress report may cancel
        if (phase == Phase::Login)
            loggedIn();
        else if (phase == Phase::Upload)
            uploaded();
    }

    void loggedIn() {
        const auto fields = parseClientLoginAnswer(body);
        const auto word = fields.find(kYouTubeErrorWordKey);
        const auto token = fields.find("Auth");
        // The error word wins even with status 200; that error carries the word in userInfo and no
        // description.
        if (word != fields.end() && !word->second.empty()) {
            YouTubeError error{kYouTubeServiceErrorDomain, status, {}};
            error.userInfo[kYouTubeErrorWordKey] = word->second;
            return finish(nullptr, error);
        }
        if (status != 200)
            return finish(nullptr, describedError(kYouTubeServiceErrorDomain, status,
                                                  "The video site refused the login (status " +
                                                      std::to_string(status) + ")."));
        // The token must be non-empty visible ASCII before it goes into the Authorization header.
        if (token == fields.end() || !isToken(token->second))
            return finish(nullptr, describedError(kYouTubeServiceErrorDomain, status,
                                                  "The video site's login answer holds no usable token."));
        upload.setValue("GoogleLogin auth=" + token->second, "Authorization");
        // The prepared upload is moved into its connection; finish or cancel later resets the
        // moved-from member.
        begin(std::move(upload), Phase::Upload);
    }

    void uploaded() {
        // Both 200 and 201 count as success.
        if (status != 200 && status != 201)
            return finish(nullptr, describedError(kYouTubeServiceErrorDomain, status,
                                                  "The video site refused the upload (status " +
                                                      std::to_string(status) + ")."));
        std::string problem;
        // On failure, readAtomEntryLinks returns nothing and fills `problem`, which goes into the
        // message.
        auto links = expat::readAtomEntryLinks(body, &problem);
        if (!links)
            return finish(nullptr,
                          describedError(kYouTubeServiceErrorDomain, status,
                                         "The video site's answer could not be read: " + problem + "."));
        YouTubeEntry entry;
        for (auto& link : *links)
            entry.links.push_back({std::move(link.rel), std::move(link.type), std::move(link.href)});
        // The last bytes may leave before the transport reports them.
        const uint64_t total = uploadBytes;
        // Sent only when the last report fell short of the total, so the handler sees the upload
        // reach 100% before the completion.
        if (delivered < total && progress) progress(*ticket, total, total);
        finish(&entry, std::nullopt);
    }

    void finish(const YouTubeEntry* entry, const std::optional<YouTubeError>& error) {
        // Makes finish run once: a later failure, a late posted failure or a call after cancel
        // does nothing.
        if (phase == Phase::Done) return;
        phase = Phase::Done;
        connection.reset();
        upload = URLRequest(); // the video's bytes go at once
        auto self = shared_from_this();
        // `self` and `keep` hold the exchange and the ticket through the completion, so *ticket
        // stays valid there; both are released when finish returns.
        auto keep = std::move(keepAlive);
        if (completion) completion(*ticket, entry, error ? &*error : nullptr);
    }

    // Ends the exchange without calling the completion.
    void cancel() {
        if (phase == Phase::Done) return;
        phase = Phase::Done;
        if (connection) connection->cancel();
        connection.reset();
        upload = URLRequest();
        keepAlive.reset(); // may end the ticket: the last thing done here
    }
};

// Every ticket owns an exchange from the start, so exchange_ is never null.
YouTubeServiceTicket::YouTubeServiceTicket() : exchange_(std::make_shared<Exchange>()) {}
YouTubeServiceTicket::~YouTubeServiceTicket() = default;

void YouTubeServiceTicket::cancel() {
    // The local copy keeps the exchange alive if cancel releases the last reference to this ticket
    // while it runs.
    auto exchange = exchange_; // outlives the ticket, should cancel release it
    exchange->cancel();
}

bool YouTubeServiceTicket::isRunning() const {
    // True from the moment a login or upload starts, or a failure is queued, until finish or
    // cancel.
    return exchange_->phase != Exchange::Phase::Done;
}

YouTubeService::YouTubeService() = default;
YouTubeService::YouTubeService(const Settings& settings) : fixedSettings_(&settings) {}

const Settings& YouTubeService::settings() const {
    // A service built with settings uses them (they must outlive it); otherwise each call reads
    // the shared settings.
    return fixedSettings_ ? *fixedSettings_ : Settings::shared();
}
YouTubeService::~YouTubeService() = default;

void YouTubeService::setUserCredentials(const std::string& username, const std::string& password) {
    username_ = username;
    password_ = password;
}

void YouTubeService::setDeveloperKey(const std::string& key) {
    developerKey_ = key;
}

void YouTubeService::setServiceUploadProgressHandler(ProgressHandler handler) {
    progress_ = std::move(handler);
}

std::string YouTubeService::setupProblem() const {
    std::vector<std::string> missing, faults;
    for (const char* key : {kYouTubeLoginHostSetting, kYouTubeUploadHostSetting}) {
        const std::optional<std::string> host = settings().string(key);
        if (!host || host->empty())
            missing.push_back(key);
        else if (!isHostAndPort(*host))
            faults.push_back(std::string("\"") + key + "\" is no host name");
    }
    // A key set on the service takes precedence over the one in the settings.
    const std::string key =
        developerKey_.empty() ? settings().string(kYouTubeDeveloperKeySetting).value_or("") : developerKey_;
    if (key.empty())
        missing.push_back(kYouTubeDeveloperKeySetting);
    else if (!isDeveloperKey(key))
        faults.push_back(std::string("\"") + kYouTubeDeveloperKeySetting + "\" is no developer key (" +
                         kDeveloperKeyForm + ")");
    // Kept short: it shows in an alert.
    auto joined = [](const std::vector<std::string>& parts, const char* last) {
        std::string text;
        for (size_t i = 0; i < parts.size(); ++i)
            text += (i == 0 ? "" : i + 1 == parts.size() ? last : ", ") + parts[i];
        return text;
    };
    if (faults.empty() && missing.empty()) return "";
    if (faults.empty()) {
        std::vector<std::string> quoted;
        for (const std::string& name : missing)
            quoted.push_back("\"" + name + "\"");
        return settings().notSetUpText(
            kVideoSite, "set " + joined(quoted, " and ") + " in " + settings().fileForMessages(), 0);
    }
    for (const std::string& name : missing)
        faults.push_back("\"" + name + "\" is missing");
    return settings().notSetUpText(kVideoSite, joined(faults, ", and "), faults.size());
}

std::string YouTubeService::uploadURLForUser(const std::string& user) const {
    std::string problem;
    const auto host = hostSetting(settings(), kYouTubeUploadHostSetting, problem);
    if (!host) return "";
    return "https://" + *host + "/feeds/api/users/" + percentEncoded(user) + "/uploads";
}

std::shared_ptr<YouTubeServiceTicket>
YouTubeService::fetchEntryByInsertingEntry(const YouTubeUploadEntry& entry, const std::string& feedURL,
                                           Completion completion) {
    // Links ticket and exchange: the exchange points back to the ticket and holds it through
    // keepAlive until it ends.
    auto ticket = std::shared_ptr<YouTubeServiceTicket>(new YouTubeServiceTicket());
    std::shared_ptr<YouTubeServiceTicket::Exchange> exchange = ticket->exchange_;
    exchange->ticket = ticket.get();
    exchange->keepAlive = ticket;
    // The handler is copied now, so changing it later does not affect uploads already started.
    exchange->progress = progress_;
    exchange->completion = std::move(completion);

    // The login runs only when both the username and the password are non-empty.
    const bool logsIn = !username_.empty() && !password_.empty();
    const std::string developerKey =
        developerKey_.empty() ? settings().string(kYouTubeDeveloperKeySetting).value_or("") : developerKey_;
    std::string problem;
    std::optional<std::string> loginHost;
    // Checks run in order and only the first problem is reported: developer key, then upload host
    // or feed URL, then login host.
    if (developerKey.empty())
        problem = settings().notSetUpText(kVideoSite, std::vector<std::string>{kYouTubeDeveloperKeySetting});
    else if (!isDeveloperKey(developerKey))
        problem =
            settings().notSetUpText(kVideoSite,
                                    malformed(kYouTubeDeveloperKeySetting,
                                              std::string("no developer key (") + kDeveloperKeyForm + ")"),
                                    1);
    else if (feedURL.empty())
        hostSetting(settings(), kYouTubeUploadHostSetting, problem);
    else if (!feedURL.starts_with("https://"))
        problem = "The video site's upload address is not an https address.";
    if (problem.empty() && logsIn) loginHost = hostSetting(settings(), kYouTubeLoginHostSetting, problem);
    if (!problem.empty()) {
        // Moved out of Done so that the queued failure's finish actually runs the completion.
        exchange->phase = YouTubeServiceTicket::Exchange::Phase::Login;
        exchange->failLater(problem);
        return ticket;
    }

    const YouTubeMediaGroup& group = entry.mediaGroup;
    const std::string xml = atomEntry(group);
    const std::string boundary = boundaryFor(xml, entry.data);
    URLRequest& upload = exchange->upload;
    upload = URLRequest(feedURL);
    upload.method = "POST";
    upload.maximumDuration = kUploadDuration;
    // The answer is capped at the size the Atom entry reader accepts.
    upload.maximumBodyBytes = expat::kAtomEntryLimit;
    upload.shouldHandleCookies = false;
    upload.setValue("2", "GData-Version");
    upload.setValue("key=" + developerKey, "X-GData-Key");
    // The slug goes into a header, so it is percent-encoded.
    upload.setValue(percentEncoded(entry.slug), "Slug");
    upload.setValue("1.0", "MIME-Version");
    upload.setValue("multipart/related; boundary=\"" + boundary + "\"", "Content-Type");
    // The 256 extra bytes cover the boundary lines and part headers.
    upload.body.reserve(xml.size() + entry.data.size() + 256);
    // Two parts, the Atom entry and then the raw video, each opened by "--boundary" and closed by
    // "--boundary--".
    upload.body += "--" + boundary + "\r\nContent-Type: application/atom+xml; charset=UTF-8\r\n\r\n";
    upload.body += xml;
    upload.body += "\r\n--" + boundary + "\r\nContent-Type: " + entry.mimeType +
                   "\r\nContent-Transfer-Encoding: binary\r\n\r\n";
    upload.body += entry.data;
    upload.body += "\r\n--" + boundary + "--\r\n";
    // The total that progress reports use, which includes markup and boundaries as well as the
    // video.
    exchange->uploadBytes = upload.body.size();

    // Without credentials the upload starts at once with no Authorization header.
    if (!logsIn) {
        exchange->begin(std::move(upload), YouTubeServiceTicket::Exchange::Phase::Upload);
        return ticket;
    }
    URLRequest login("https://" + *loginHost + kLoginPath);
    login.method = "POST";
    login.maximumBodyBytes = kLoginAnswerLimit;
    login.shouldHandleCookies = false;
    login.setValue("application/x-www-form-urlencoded", "Content-Type");
    // Credentials are percent-encoded as form fields so '&' or '=' in them cannot split the form.
    login.body = "accountType=HOSTED_OR_GOOGLE&Email=" + percentEncoded(username_) +
                 "&Passwd=" + percentEncoded(password_) + "&service=youtube&source=Jibberloo";
    // loggedIn starts the prepared upload once this login answer has been checked.
    exchange->begin(std::move(login), YouTubeServiceTicket::Exchange::Phase::Login);
    return ticket;
}

} // namespace plat
