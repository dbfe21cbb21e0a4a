#pragma once
// The video site's data-API client: an account login, then a video uploaded with its
// metadata into the account's upload feed, answered by the new video's entry.
//
// Gives, on the wire protocol of the API's time:
// - the login: a form POST of the account name and password to
//   https://<login host>/accounts/ClientLogin, answered by "Key=Value" lines; "Auth" is
//   the token, "Error" the service's error word ("BadAuthentication",
//   "CaptchaRequired", ...);
// - the upload: one multipart/related POST of the Atom entry (title and description as
//   plain text, the category in its scheme, the keywords, the private flag) and the
//   video's bytes to https://<upload host>/feeds/api/users/<user>/uploads, with the
//   developer key ("X-GData-Key"), the token ("Authorization: GoogleLogin auth=") and
//   the file name ("Slug", percent-encoded);
// - the answer's Atom entry read for its links (backends/expat: no document type, no
//   entities, a size cap);
// - progress as bytes of the upload's body delivered and in total, cancel through the
//   ticket (the connection is closed and no completion follows), and exactly one
//   completion otherwise: the created entry, or an error whose user info holds the
//   service's word under "Error" or a description under "NSLocalizedDescription".
// The login host, the upload host (settings "youtube.login_host", "youtube.upload_host":
// a host name or address with an optional port) and the developer key (98 ASCII letters,
// digits, "-" and "_": the one set with setDeveloperKey, else the setting
// "youtube.developer_key") have no defaults: with one missing or malformed the upload
// fails at once, before any exchange, with an error naming the setting (and, for a
// malformed key, the form a key has). Only https is spoken. Nothing here logs or keeps the password,
// the token or the key beyond the service object. Main thread only.
// Leaves out: feeds and queries (so following "next" links and caching dated data have
// nothing to act on), retries, resumable and chunked uploads, captcha answers, other
// account types, keeping the token between uploads, media types beyond common video
// files.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace plat {

class Settings;

inline constexpr const char* kYouTubeLoginHostSetting = "youtube.login_host";
inline constexpr const char* kYouTubeUploadHostSetting = "youtube.upload_host";
inline constexpr const char* kYouTubeDeveloperKeySetting = "youtube.developer_key";

inline constexpr const char* kYouTubeServiceErrorDomain = "YouTubeServiceErrorDomain";
inline constexpr const char* kYouTubeErrorWordKey = "Error";
inline constexpr const char* kLocalizedDescriptionKey = "NSLocalizedDescription";

// The category scheme of the data API (an identifier, never fetched).
inline constexpr const char* kYouTubeCategoryScheme = "http://gdata.youtube.com/schemas/2007/categories.cat";

struct YouTubeMediaGroup {
    std::string title;       // plain text
    std::string description; // plain text
    std::string category;    // a term of the scheme below
    std::string categoryScheme = kYouTubeCategoryScheme;
    std::string keywords; // one comma-separated text
    bool isPrivate = false;
};

struct YouTubeUploadEntry {
    YouTubeMediaGroup mediaGroup;
    std::string data; // the video file's bytes
    std::string mimeType;
    std::string slug; // the file name
};

// The media type of a video file's extension (compared without regard to case), or
// `defaultType` for an extension not known here.
std::string mimeTypeForFile(const std::string& path, const std::string& defaultType);

// Keywords from one comma-separated text: each trimmed, empty ones dropped, joined by
// a comma and a blank.
std::string keywordsFromString(std::string_view text);

struct YouTubeLink {
    std::string rel, type, href;
};

struct YouTubeEntry {
    std::vector<YouTubeLink> links; // in the order of the answer
    // The link whose rel is "self"; nullptr when there is none.
    const YouTubeLink* selfLink() const;
};

struct YouTubeError {
    std::string domain;
    int64_t code = 0; // the HTTP status, or the network layer's code
    std::map<std::string, std::string> userInfo;
};

// The "Key=Value" lines of a login answer (a key's first line counts; lines without
// "=" are skipped).
std::map<std::string, std::string> parseClientLoginAnswer(std::string_view text);

class YouTubeServiceTicket;

class YouTubeService {
  public:
    using ProgressHandler =
        std::function<void(YouTubeServiceTicket&, uint64_t deliveredBytes, uint64_t totalBytes)>;
    // Exactly one of entry and error is given.
    using Completion = std::function<void(YouTubeServiceTicket&, const YouTubeEntry*, const YouTubeError*)>;

    // The hosts and key are read from the shared settings at each upload, or from
    // `settings` (not owned) when given.
    YouTubeService();
    explicit YouTubeService(const Settings& settings);
    ~YouTubeService();

    // Both non-empty: the upload logs in first with them; otherwise it goes without a token.
    void setUserCredentials(const std::string& username, const std::string& password);
    // "" goes back to the setting.
    void setDeveloperKey(const std::string& key);
    void setServiceUploadProgressHandler(ProgressHandler handler);

    // What keeps an upload that logs in from working, before anything is asked of the
    // user: every setting that is missing and every one that is malformed, named at once,
    // with where to set them (see Settings::whereToAdd); "" when it is set up.
    std::string setupProblem() const;

    // The upload feed of `user` ("default": the logged-in account); "" without a valid
    // upload host.
    std::string uploadURLForUser(const std::string& user) const;

    // Starts the upload; the completion runs later on the main run loop, never from
    // inside this call.
    std::shared_ptr<YouTubeServiceTicket> fetchEntryByInsertingEntry(const YouTubeUploadEntry& entry,
                                                                     const std::string& feedURL,
                                                                     Completion completion);

  private:
    const Settings& settings() const;

    const Settings* fixedSettings_ = nullptr;
    std::string username_, password_, developerKey_;
    ProgressHandler progress_;
};

class YouTubeServiceTicket {
  public:
    // Stops the exchange in progress (closing its connection); no completion follows.
    void cancel();
    bool isRunning() const;

    ~YouTubeServiceTicket();
    struct Exchange;

  private:
    friend class YouTubeService;
    YouTubeServiceTicket();
    std::shared_ptr<Exchange> exchange_;
};

} // namespace plat
