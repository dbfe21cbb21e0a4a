// The REST calls carry the session key and signature (and an upload the video): a server
// that redirects them elsewhere, to plain http or another host name, gets nothing more.
#include "tests/sharing/Facebook/FacebookFixture.h"

#include "platform/net/URLRequest.h"

#include <algorithm>

namespace {

TEST_F(FacebookTest, RestCallsAndUploadsFollowNoRedirectToAnotherServer) {
    testnet::TestServer plain;
    testnet::TestServer elsewhere(testnet::TestServer::Scheme::Https);
    for (testnet::TestServer* other : {&plain, &elsewhere})
        other->answerOthers([](const testnet::Received&) {
            return testnet::Answer::text("<video_upload_response><vid>1</vid></video_upload_response>");
        });
    const struct {
        const char* label;
        const char* hostSetting;
        std::string target;
        int status;
        int code;
    } cases[] = {
        {"video upload, 307 to http on another port", kFBSettingVideoHost, plain.url(""), 307,
         plat::kURLErrorInsecureRedirect},
        {"video upload, 302 to another host name", kFBSettingVideoHost, elsewhere.urlOnHost("localhost", ""),
         302, plat::kURLErrorRedirectToOtherServer},
        {"REST call, 307 to another host name", kFBSettingAPIHost, elsewhere.urlOnHost("localhost", ""), 307,
         plat::kURLErrorRedirectToOtherServer},
    };
    std::shared_ptr<FBSession> session = connectedSession();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        testnet::RedirectingPeer redirecting(c.target, c.status);
        setSetting(c.hostSetting, redirecting.host());
        RequestLog log;
        std::shared_ptr<FBRequest> request = FBRequest::requestWithDelegate(&log);
        if (std::string(c.hostSetting) == kFBSettingVideoHost)
            run(request, "facebook.video.upload", {{"title", "Jibberloo"}},
                FBData{std::string(100000, '\x01'), "AR_Video.mp4"});
        else
            run(request, "users.getInfo", {{"uids", "42"}, {"fields", "name"}});
        EXPECT_EQ(log.outcomes, 1);
        ASSERT_TRUE(log.error);
        EXPECT_EQ(log.error->code, c.code);
        const auto received = redirecting.received(); // a copy: the server may still add
        ASSERT_EQ(received.size(), 1u);
        const auto& parts = received[0].parts;
        EXPECT_TRUE(std::any_of(parts.begin(), parts.end(), [](const auto& p) {
            return p.name == "session_key" && p.content == "session-key-42";
        })) << "the call as sent carries the session";
        EXPECT_TRUE(plain.received().empty()) << "the session went out in clear";
        EXPECT_TRUE(elsewhere.received().empty()) << "the session went to another host";
        setSetting(c.hostSetting,
                   c.hostSetting == std::string(kFBSettingVideoHost) ? peer.videoHost() : peer.apiHost());
    }
}

} // namespace
