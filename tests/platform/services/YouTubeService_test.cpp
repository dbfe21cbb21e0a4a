/*
 * Tests that YouTubeService logs in with a form and then posts a two-part body (Atom metadata,
 * then the raw video bytes) to the hosts named in a settings file. The requests go to a fake video
 * site peer that is driven by a virtual main loop. useSettings rewrites the settings file and
 * rebuilds the service. upload() installs progress and completion handlers that record into
 * `latest`, starts the upload, drops its own ticket and runs the loop for one second. Cases cover
 * the request contents, media types chosen by file extension, login refusals, settings that fail
 * before any traffic, cancelling mid-body, and redirects to other servers.
 */
#include "platform/foundation/Settings.h"
#include "platform/net/URLRequest.h"
#include "platform/services/YouTubeService.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/net/TestServers.h"
#include "tests/support/videosite/VideoSitePeer.h"

#include <gtest/gtest.h>

#include <fstream>

using namespace std::chrono_literals;
using plat::YouTubeEntry;
using plat::YouTubeError;
using plat::YouTubeService;
using plat::YouTubeServiceTicket;
using plat::YouTubeUploadEntry;

namespace {

// 90 + 8 = 98 characters of letters, digits, '-' and '_', which is the length and alphabet that
// the malformed-key message describes; substr(1) gives the 97-character key used as a bad key
// below.
const std::string kDeveloperKey = std::string(90, 'k') + "-_0Zy9a8";

// completions counts calls to the completion handler (tests expect 1, or 0 after a cancel); entry
// and error keep copies of what it was passed; progress keeps each (done, total) pair in arrival
// order.
struct UploadOutcome {
    int completions = 0;
    std::optional<YouTubeEntry> entry;
    std::optional<YouTubeError> error;
    std::vector<std::pair<uint64_t, uint64_t>> progress;
};

class YouTubeServiceTest : public ::testing::Test {
  protected:
    testenv::VirtualMainLoop loop{50.0};
    testnet::NetTestScope scope;
    testvideosite::VideoSitePeer peer;
    // Uses scope, so scope must stay declared above this member, because members are initialised
    // in declaration order.
    std::string settingsFile = scope.folder() + "/settings.json";
    std::unique_ptr<plat::Settings> settings;
    std::unique_ptr<YouTubeService> service;
    UploadOutcome latest; // what the handlers of the latest upload saw, also after it ended

    // Gives the peer the account and key and points both hosts at it through the nested "youtube"
    // object form of the settings. It then passes the same credentials and key to the service, so
    // a plain upload() succeeds; the password's leading, inner and trailing spaces check that it
    // is sent untrimmed.
    void SetUp() override {
        peer.setDeveloperKey(kDeveloperKey);
        peer.addAccount("pim.user", "  pass word ", "TOKEN-1");
        useSettings(R"({"youtube": {"login_host": ")" + peer.host() + R"(", "upload_host": ")" + peer.host() +
                    R"("}})");
        service->setUserCredentials("pim.user", "  pass word ");
        service->setDeveloperKey(kDeveloperKey);
    }

    void useSettings(const std::string& json) {
        // The temporary stream is flushed and closed at the end of this statement, so the file is
        // complete before Settings reads it.
        std::ofstream(settingsFile) << json;
        // The service was built from *settings, so it is destroyed before that Settings object is
        // replaced.
        service.reset();
        settings = std::make_unique<plat::Settings>(settingsFile);
        service = std::make_unique<YouTubeService>(*settings);
    }

    // Title and description carry commas, ampersands, tags, quotes and a newline, which must come
    // back unchanged after going through XML. The slug is the text after the last '/'; with no
    // '/', find_last_of gives npos and npos + 1 wraps to 0, so "AR_Video.mp4" stays whole.
    static YouTubeUploadEntry entryFor(const std::string& path, std::string data) {
        YouTubeUploadEntry entry;
        entry.mediaGroup.title = "Jibberloo Pim, Pim & Pim";
        entry.mediaGroup.description = "Two lines,\n<b>loud</b> & \"quoted\" 'too'";
        entry.mediaGroup.category = "Film";
        entry.mediaGroup.keywords =
            "Jibberloo Pim, Pim & Pim, jibberpim, jibberloo pim, jibberloo, funny animation, "
            "funny cartoon, Quorvel, QuorvelJibberloo";
        entry.data = std::move(data);
        entry.mimeType = plat::mimeTypeForFile(path, "video/mp4");
        entry.slug = path.substr(path.find_last_of('/') + 1);
        return entry;
    }

    // Starts the upload and runs the loop until it has ended (the loop waits for exchanges).
    UploadOutcome upload(const YouTubeUploadEntry& entry,
                         std::weak_ptr<YouTubeServiceTicket>* watch = nullptr,
                         bool cancelOnProgress = false) {
        // Handlers write into the member, not a local, so calls that arrive after this returns (as
        // in the cancel test) are still recorded.
        latest = UploadOutcome();
        service->setServiceUploadProgressHandler(
            [this, cancelOnProgress](YouTubeServiceTicket& ticket, uint64_t done, uint64_t total) {
                latest.progress.emplace_back(done, total);
                // Cancelling from inside the first progress callback is what stops the cancel
                // test's body partway.
                if (cancelOnProgress) ticket.cancel();
            });
        auto ticket = service->fetchEntryByInsertingEntry(
            entry, service->uploadURLForUser("default"),
            [this](YouTubeServiceTicket&, const YouTubeEntry* created, const YouTubeError* error) {
                ++latest.completions;
                if (created) latest.entry = *created;
                if (error) latest.error = *error;
            });
        EXPECT_TRUE(ticket);
        EXPECT_EQ(latest.completions, 0) << "never completes inside the call";
        if (watch) *watch = ticket;
        // With only the caller's weak_ptr left, expired() shows whether the service released the
        // ticket.
        ticket.reset(); // the client keeps it while it runs
        loop.runFor(1.0);
        return latest;
    }
};

TEST_F(YouTubeServiceTest, UploadSendsTheEntryAndTheVideoAndReadsTheLinksBack) {
    // Bytes that hold the first boundary the client would try, NULs and line ends.
    std::string video = std::string("\0\x01mdat\r\n--END_OF_PART_0\r\n", 24);
    // Appends 300,000 bytes of i*7 % 251 (0, 7, 14 …; i = 36 gives 1) after the 24-byte prefix,
    // making a 300,024-byte body that must arrive byte for byte.
    for (int i = 0; i < 300000; ++i)
        video += char(i * 7 % 251);
    UploadOutcome outcome = upload(entryFor("/documents/AR_Video.mp4", video));

    ASSERT_EQ(outcome.completions, 1);
    // The streamed message is built only when the assertion fails, that is when error holds a
    // value.
    ASSERT_FALSE(outcome.error) << outcome.error->userInfo["NSLocalizedDescription"];
    ASSERT_EQ(peer.logins().size(), 1u);
    testvideosite::Login login = peer.logins()[0];
    EXPECT_EQ(login.contentType, "application/x-www-form-urlencoded");
    EXPECT_EQ(login.form["Email"], "pim.user");
    EXPECT_EQ(login.form["Passwd"], "  pass word ") << "the password goes as typed";
    EXPECT_EQ(login.form["service"], "youtube");

    ASSERT_EQ(peer.uploads().size(), 1u);
    const testvideosite::Upload got = peer.uploads()[0];
    EXPECT_EQ(got.path, "/feeds/api/users/default/uploads");
    EXPECT_EQ(got.header("X-GData-Key"), "key=" + kDeveloperKey);
    EXPECT_EQ(got.header("Authorization"), "GoogleLogin auth=TOKEN-1");
    EXPECT_EQ(got.header("Slug"), "AR_Video.mp4");
    // complete means the peer received the full declared body length, which the cancel test
    // contrasts.
    ASSERT_TRUE(got.complete);
    ASSERT_EQ(got.parts.size(), 2u);
    EXPECT_EQ(got.parts[0].header("Content-Type"), "application/atom+xml; charset=UTF-8");
    const auto& m = got.metadata;
    ASSERT_TRUE(m.readable) << got.parts[0].content;
    EXPECT_EQ(m.title, "Jibberloo Pim, Pim & Pim");
    EXPECT_EQ(m.titleType, "plain");
    EXPECT_EQ(m.description, "Two lines,\n<b>loud</b> & \"quoted\" 'too'");
    EXPECT_EQ(m.descriptionType, "plain");
    EXPECT_EQ(m.category, "Film");
    EXPECT_EQ(m.categoryScheme, plat::kYouTubeCategoryScheme);
    // Checks the scheme's path independently of the library constant.
    EXPECT_TRUE(m.categoryScheme.ends_with("/schemas/2007/categories.cat"));
    EXPECT_EQ(m.keywords, "Jibberloo Pim, Pim & Pim, jibberpim, jibberloo pim, jibberloo, funny animation, "
                          "funny cartoon, Quorvel, QuorvelJibberloo");
    EXPECT_FALSE(m.isPrivate);
    EXPECT_EQ(got.parts[1].header("Content-Type"), "video/mp4");
    // Compared with == so that a failure does not print both 300,024-byte strings.
    EXPECT_TRUE(got.parts[1].content == video) << "the video's bytes arrive unchanged";

    ASSERT_FALSE(outcome.progress.empty());
    for (size_t i = 1; i < outcome.progress.size(); ++i)
        EXPECT_GE(outcome.progress[i].first, outcome.progress[i - 1].first);
    EXPECT_EQ(outcome.progress.back().first, outcome.progress.back().second) << "progress reaches 1";
    // A total above the 300,024 video bytes shows that progress counts more of the request than
    // the video part.
    EXPECT_GT(outcome.progress.back().second, video.size());

    ASSERT_TRUE(outcome.entry);
    ASSERT_EQ(outcome.entry->links.size(), 2u);
    EXPECT_EQ(outcome.entry->links[0].rel, "alternate");
    EXPECT_EQ(outcome.entry->links[0].href, "https://video.example/watch?v=video1");
    ASSERT_TRUE(outcome.entry->selfLink());
    // The self link is built from the peer's host, so the returned entry's links are parsed from
    // the peer's reply.
    EXPECT_EQ(outcome.entry->selfLink()->href,
              "https://" + peer.host() + "/feeds/api/users/default/uploads/video1");
}

TEST_F(YouTubeServiceTest, VideoGoesWithTheMediaTypeOfItsExtension) {
    // The developer key of the settings, this time.
    useSettings(R"({"youtube.login_host": ")" + peer.host() + R"(", "youtube.upload_host": ")" + peer.host() +
                R"(", "youtube.developer_key": ")" + kDeveloperKey + R"("})");
    service->setUserCredentials("pim.user", "  pass word ");
    UploadOutcome outcome = upload(entryFor("/documents/AR_Video.AVI", "RIFF....AVI LIST"));
    ASSERT_EQ(outcome.completions, 1);
    EXPECT_FALSE(outcome.error);
    ASSERT_EQ(peer.uploads().size(), 1u);
    EXPECT_EQ(peer.uploads()[0].header("X-GData-Key"), "key=" + kDeveloperKey);
    ASSERT_EQ(peer.uploads()[0].parts.size(), 2u);
    EXPECT_EQ(peer.uploads()[0].parts[1].header("Content-Type"), "video/x-msvideo");
    EXPECT_EQ(peer.uploads()[0].header("Slug"), "AR_Video.AVI");

    // The extension is matched regardless of case ("clip.MOV") and only in the last path component
    // ("folder.avi/take"). A leading-dot name, a trailing dot or an unknown extension falls back
    // to the default.
    const std::pair<const char*, const char*> cases[] = {
        {"a/take.mp4", "video/mp4"},   {"take.avi", "video/x-msvideo"},  {"clip.MOV", "video/quicktime"},
        {"noextension", "video/mp4"},  {"folder.avi/take", "video/mp4"}, {".avi", "video/mp4"},
        {"take.unknown", "video/mp4"}, {"take.", "video/mp4"},
    };
    for (const auto& [path, type] : cases)
        EXPECT_EQ(plat::mimeTypeForFile(path, "video/mp4"), type) << path;
}

TEST_F(YouTubeServiceTest, RefusalsBecomeErrorsWithTheServiceWordOrADescription) {
    struct Case {
        std::string loginAnswer; // "" : the login succeeds
        std::string key;
        std::optional<std::string> word;
        std::string described; // part of the description when there is no word
    };
    // Login answers are key=value lines ending in \n or \r\n. Only a non-empty Error value becomes
    // the error's "Error" entry; otherwise the description names status 403. The last case logs in
    // but sends a 98-character key that the peer does not know, so the upload itself is refused.
    const Case cases[] = {
        {"Error=BadAuthentication\n", kDeveloperKey, "BadAuthentication", ""},
        {"Url=https://login.example/x\r\nError=CaptchaRequired\r\nCaptchaToken=t\r\n", kDeveloperKey,
         "CaptchaRequired", ""},
        {"Error=AccountDisabled\n", kDeveloperKey, "AccountDisabled", ""},
        {"Info=nothing to say\n", kDeveloperKey, std::nullopt, "status 403"},
        {"Error=\n", kDeveloperKey, std::nullopt, "status 403"},
        {"", std::string(98, 'w'), std::nullopt, "refused the upload (status 403)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.loginAnswer + " " + c.key.substr(0, 4));
        peer.failLogins(c.loginAnswer);
        service->setDeveloperKey(c.key);
        // The peer keeps uploads across iterations, so each case compares against its own starting
        // count.
        const size_t uploadsBefore = peer.uploads().size();
        UploadOutcome outcome = upload(entryFor("AR_Video.mp4", "video"));
        ASSERT_EQ(outcome.completions, 1);
        EXPECT_FALSE(outcome.entry);
        ASSERT_TRUE(outcome.error);
        const auto& info = outcome.error->userInfo;
        if (c.word) {
            EXPECT_EQ(info.count("Error") ? info.at("Error") : "(none)", *c.word);
        } else {
            EXPECT_EQ(info.count("Error"), 0u);
            ASSERT_EQ(info.count("NSLocalizedDescription"), 1u);
            EXPECT_NE(info.at("NSLocalizedDescription").find(c.described), std::string::npos)
                << info.at("NSLocalizedDescription");
        }
        // An upload reaches the peer only in the case whose login succeeds.
        EXPECT_EQ(peer.uploads().size(), uploadsBefore + (c.loginAnswer.empty() ? 1 : 0));
    }
}

// Each case leaves out or breaks one setting: a missing host, no key anywhere, a 97-character key,
// a settings key "short", a key ending in a newline, a host with a path and query, or a host with
// user info. The upload must fail through the completion handler, naming the setting in quotes,
// and nothing must reach the peer (checked after the loop).
TEST_F(YouTubeServiceTest, MissingOrMalformedSettingsFailAtOnceNamingTheSetting) {
    const std::string host = peer.host();
    struct Case {
        std::string settings, key, named;
        bool malformedKey = false; // the error says what a key is made of
    };
    const Case cases[] = {
        {R"({"youtube.upload_host": ")" + host + R"("})", kDeveloperKey, "youtube.login_host"},
        {R"({"youtube.login_host": ")" + host + R"("})", kDeveloperKey, "youtube.upload_host"},
        {R"({"youtube.login_host": ")" + host + R"(", "youtube.upload_host": ")" + host + R"("})", "",
         "youtube.developer_key"},
        {R"({"youtube.login_host": ")" + host + R"(", "youtube.upload_host": ")" + host + R"("})",
         kDeveloperKey.substr(1), "youtube.developer_key", true},
        {R"({"youtube.login_host": ")" + host + R"(", "youtube.upload_host": ")" + host +
             R"(", "youtube.developer_key": "short"})",
         "", "youtube.developer_key", true},
        {R"({"youtube.login_host": ")" + host + R"(", "youtube.upload_host": ")" + host + R"("})",
         kDeveloperKey.substr(1) + "\n", "youtube.developer_key", true},
        {R"({"youtube.login_host": ")" + host + R"(/x?", "youtube.upload_host": ")" + host + R"("})",
         kDeveloperKey, "youtube.login_host"},
        {R"({"youtube.login_host": ")" + host + R"(", "youtube.upload_host": "user@)" + host + R"("})",
         kDeveloperKey, "youtube.upload_host"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.settings);
        useSettings(c.settings);
        service->setUserCredentials("pim.user", "  pass word ");
        // An empty key leaves the settings key as the only source; the "short" case shows that the
        // settings key is checked for form too.
        service->setDeveloperKey(c.key);
        UploadOutcome outcome = upload(entryFor("AR_Video.mp4", "video"));
        ASSERT_EQ(outcome.completions, 1);
        ASSERT_TRUE(outcome.error);
        const std::string description = outcome.error->userInfo["NSLocalizedDescription"];
        EXPECT_NE(description.find("\"" + c.named + "\""), std::string::npos) << description;
        // The form text appears only for a key of the wrong form, not for one that is missing.
        const bool saysTheForm =
            description.find("is no developer key (98 characters: letters a-z and A-Z, digits, \"-\" and "
                             "\"_\").") != std::string::npos;
        EXPECT_EQ(saysTheForm, c.malformedKey) << description;
        // A 20-character run from the key's second character is searched for, so it matches both
        // the 97-character key and the one ending in a newline.
        EXPECT_EQ(description.find(kDeveloperKey.substr(1, 20)), std::string::npos)
            << "the key is never shown";
    }
    EXPECT_TRUE(peer.logins().empty());
    EXPECT_TRUE(peer.uploads().empty());
}

TEST_F(YouTubeServiceTest, CancelDuringTheUploadClosesTheConnectionAndNothingCompletes) {
    // The peer holds incoming uploads so the client cannot finish before the cancel; release()
    // lets the peer record what it got.
    peer.holdUploads();
    // Larger than the socket buffers can hold, so the peer sees the body cut short.
    std::weak_ptr<YouTubeServiceTicket> ticket;
    // 16 << 20 is 16,777,216 bytes of video.
    upload(entryFor("AR_Video.mp4", std::string(16 << 20, 'v')), &ticket, true);
    EXPECT_TRUE(ticket.expired()) << "a cancelled ticket is let go";
    peer.release();
    ASSERT_TRUE(peer.waitForUploads(1, 30s));
    const testvideosite::Upload got = peer.uploads()[0];
    EXPECT_FALSE(got.complete);
    EXPECT_LT(got.receivedLength, got.declaredLength);
    // Gives any late completion the chance to arrive, so that zero completions means none came at
    // all.
    loop.runFor(1.0);
    EXPECT_EQ(latest.completions, 0);
    ASSERT_FALSE(latest.progress.empty());
    EXPECT_LT(latest.progress.back().first, latest.progress.back().second);
}

} // namespace

// The login form (e-mail and password) and the upload (developer key, token and video)
// go only to the servers the settings name: a redirect elsewhere, to plain http or
// another host name, ends the upload with a clear error and nothing reaches the other end.
TEST_F(YouTubeServiceTest, LoginAndUploadFollowNoRedirectToAnotherServer) {
    testnet::TestServer plain;
    testnet::TestServer elsewhere(testnet::TestServer::Scheme::Https);
    // Both servers answer anything with a reply that looks like a login, so a followed redirect
    // would show up as a request received there.
    for (testnet::TestServer* other : {&plain, &elsewhere})
        other->answerOthers(
            [](const testnet::Received&) { return testnet::Answer::text("SID=x\nAuth=STOLEN"); });
    // A redirect to plain http gives the insecure-redirect code; a redirect to https under another
    // host name ("localhost") gives the other-server code. The login leg and the upload leg are
    // each tried.
    const struct {
        const char* label;
        std::string target;
        int status;
        bool redirectsLogin; // else the upload
        int code;
    } cases[] = {
        {"login, 307 to http on another port", plain.url(""), 307, true, plat::kURLErrorInsecureRedirect},
        {"login, 307 to another host name", elsewhere.urlOnHost("localhost", ""), 307, true,
         plat::kURLErrorRedirectToOtherServer},
        {"upload, 307 to http on another port", plain.url(""), 307, false, plat::kURLErrorInsecureRedirect},
        {"upload, 302 to another host name", elsewhere.urlOnHost("localhost", ""), 302, false,
         plat::kURLErrorRedirectToOtherServer},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        testnet::RedirectingPeer redirecting(c.target, c.status);
        const std::string loginHost = c.redirectsLogin ? redirecting.host() : peer.host();
        const std::string uploadHost = c.redirectsLogin ? peer.host() : redirecting.host();
        useSettings(R"({"youtube": {"login_host": ")" + loginHost + R"(", "upload_host": ")" + uploadHost +
                    R"("}})");
        service->setUserCredentials("pim.user", "  pass word ");
        service->setDeveloperKey(kDeveloperKey);
        UploadOutcome outcome = upload(entryFor("/documents/AR_Video.mp4", std::string(200000, 'v')));
        ASSERT_EQ(outcome.completions, 1);
        ASSERT_TRUE(outcome.error);
        EXPECT_EQ(outcome.error->code, c.code);
        EXPECT_NE(outcome.error->userInfo["NSLocalizedDescription"].find("stopped"), std::string::npos)
            << outcome.error->userInfo["NSLocalizedDescription"];
        // Exactly one request, the first, reaches the redirecting server; nothing is resent to it.
        EXPECT_EQ(redirecting.received().size(), 1u);
        EXPECT_TRUE(plain.received().empty()) << "the login or key went out in clear";
        EXPECT_TRUE(elsewhere.received().empty()) << "the login or key went to another host";
    }
}
