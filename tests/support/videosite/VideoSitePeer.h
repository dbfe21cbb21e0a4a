#pragma once
// A video site on 127.0.0.1 for tests: speaks the account login and the upload of the
// data API over HTTPS (the certificate of the test authority, see support/net), answers
// from scripted accounts and faults, and keeps what it received.
//
// Login (POST /accounts/ClientLogin, a form): a known account and password get status
// 200 and the lines "SID=", "LSID=", "Auth=<token>"; anything else gets 403 and
// "Error=BadAuthentication"; failLogins() scripts another answer for every login.
// Upload (POST /feeds/api/users/<user>/uploads, multipart/related): the developer key
// and a token handed out by a login must come in their headers (else 403 or 401); the
// answer is 201 and an Atom entry with the scripted links. holdUploads() stops reading
// each upload's body after its first bytes until release(), so a test can act while the
// upload is under way and then see whether the client closed the connection.
// Entry (GET /feeds/api/users/<user>/uploads/<id>, the default self link): the new
// video's whole entry, with its player ("media:content") and thumbnail
// ("media:thumbnail") addresses in single-quoted attributes.
#include "tests/support/net/TestServers.h"

#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace testvideosite {

struct Login {
    std::string contentType;
    std::map<std::string, std::string> form; // decoded fields
};

struct Upload {
    std::string path;
    testnet::Fields headers;
    std::optional<std::string> header(const std::string& name) const;
    size_t declaredLength = 0; // Content-Length
    size_t receivedLength = 0; // body bytes that arrived
    bool complete = false;     // the whole body arrived

    // The parts of a complete body.
    struct Part {
        testnet::Fields headers;
        std::string content;
        std::optional<std::string> header(const std::string& name) const;
    };
    std::vector<Part> parts;

    // The first part's Atom entry as read here (elements by local name).
    struct Metadata {
        bool readable = false;
        std::string title, titleType, description, descriptionType, category, categoryScheme, keywords;
        bool isPrivate = false;
    } metadata;
};

class VideoSitePeer {
  public:
    VideoSitePeer();
    ~VideoSitePeer(); // stops, ending a hold at once
    VideoSitePeer(const VideoSitePeer&) = delete;
    VideoSitePeer& operator=(const VideoSitePeer&) = delete;

    // "127.0.0.1:<port>", the value of the login and upload host settings.
    std::string host() const;

    void addAccount(const std::string& username, const std::string& password, const std::string& token);
    void setDeveloperKey(const std::string& key);
    // Every login is answered with status 403 and these lines; "" ends that.
    void failLogins(const std::string& answerLines);
    // The links (rel, href) of the entry that answers an upload; by default an "alternate"
    // link to a watch page and a "self" link to the entry on this peer.
    void setEntryLinks(std::vector<std::pair<std::string, std::string>> links);

    // The player and thumbnail addresses the entry of video <id> names.
    static std::string playerURL(const std::string& id);
    static std::string thumbnailURL(const std::string& id);
    // Entries fetched so far (their paths).
    std::vector<std::string> entryFetches() const;

    void holdUploads();
    void release();

    std::vector<Login> logins() const;
    // Uploads whose reading has ended, complete or not.
    std::vector<Upload> uploads() const;
    // Waits, at most `limit`, until `count` uploads have ended.
    bool waitForUploads(size_t count, std::chrono::milliseconds limit) const;

    struct Impl;

  private:
    std::unique_ptr<Impl> impl_;
};

} // namespace testvideosite
