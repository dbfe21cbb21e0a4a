// Signed REST calls against the loopback peer: the wire format, the signature the peer
// checks, the answers and errors, uploads, and calls that must never leave the program.
#include "tests/sharing/Facebook/FacebookFixture.h"

#include "platform/net/URLRequest.h"

#include <set>

using testsocial::SocialNetworkPeer;

namespace {

std::set<std::string> namesOf(const testsocial::Params& params) {
    std::set<std::string> names;
    for (const auto& [name, value] : params)
        names.insert(name);
    return names;
}

} // namespace

TEST_F(FacebookTest, CallsCarryTheStandardParametersAndASignatureThePeerAccepts) {
    peer.answer("Users.hasAppPermission",
                "<Users_hasAppPermission_response>1</Users_hasAppPermission_response>");
    peer.answer("facebook.video.getUploadLimits",
                "<video_getUploadLimits_response><length>1200</length><size>1048576000</size>"
                "</video_getUploadLimits_response>");
    peer.issueAuthToken("token-1", {7, "k7", "s7", "0"});
    struct Case {
        std::string method;
        FBParams params;
        std::set<std::string> sent;
        plat::PropertyValue answer;
    } cases[] = {
        {"Users.hasAppPermission",
         {{"ext_perm", "publish_stream"}},
         {"api_key", "call_id", "ext_perm", "format", "method", "session_key", "sig", "ss", "v"},
         "1"},
        {"facebook.video.getUploadLimits",
         {},
         {"api_key", "call_id", "format", "method", "session_key", "sig", "ss", "v"},
         plat::PropertyValue::Dictionary{{"length", "1200"}, {"size", "1048576000"}}},
        // Signed with the application's secret although the session has its own.
        {"facebook.auth.getSession",
         {{"auth_token", "token-1"}},
         {"api_key", "auth_token", "format", "method", "sig", "v"},
         plat::PropertyValue::Dictionary{
             {"session_key", "k7"}, {"uid", "7"}, {"expires", "0"}, {"secret", "s7"}}},
    };
    std::shared_ptr<FBSession> session = connectedSession();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.method);
        RequestLog log;
        run(FBRequest::requestWithDelegate(&log), c.method, c.params);
        ASSERT_FALSE(log.error) << log.error->code << " " << log.error->localizedDescription;
        EXPECT_EQ(log.result, c.answer);
        const testsocial::PeerCall call = peer.calls().back();
        EXPECT_EQ(namesOf(call.params), c.sent);
        EXPECT_EQ(call.params.at("v"), "1.0");
        EXPECT_EQ(call.params.at("format"), "XML");
        EXPECT_EQ(call.raw.method, "POST");
        EXPECT_EQ(call.raw.header("User-Agent"), "FacebookConnect");
        EXPECT_EQ(call.raw.header("Content-Type"),
                  "multipart/form-data; boundary=1w8vpTog3xVTxUwzMqkeIvGaRnRDzcXHHvhu1r8a");
    }
}

TEST_F(FacebookTest, TheBodyIsTheMultipartFormPeersExpect) {
    std::shared_ptr<FBSession> session = connectedSession();
    std::shared_ptr<FBRequest> request = FBRequest::requestWithSession(session.get());
    request->call("photos.upload", {{"caption", "hi"}}, FBData{"BYTES", "picture.bin"});
    const std::string B = "1w8vpTog3xVTxUwzMqkeIvGaRnRDzcXHHvhu1r8a";
    auto part = [&](const std::string& name, const std::string& value) {
        return "Content-Disposition: form-data; name=\"" + name + "\"\r\n\r\n" + value + "\r\n--" + B +
               "\r\n";
    };
    // The virtual clock starts at 2001-01-01, so call_id is that day's Unix time.
    const std::string expected =
        "--" + B + "\r\n" + part("api_key", kAppKey) + part("call_id", "978307200") + part("caption", "hi") +
        part("format", "XML") + part("method", "photos.upload") + part("session_key", "session-key-42") +
        part("sig", request->params().at("sig")) + part("ss", "1") + part("v", "1.0") +
        "Content-Disposition: form-data; filename=\"data\"\r\nContent-Type: "
        "content/unknown\r\n\r\nBYTES\r\n--" +
        B + "\r\n";
    EXPECT_EQ(request->generatePostBody(), expected);
    EXPECT_EQ(request->params().at("sig"), SocialNetworkPeer::signatureOf({{"api_key", kAppKey},
                                                                           {"call_id", "978307200"},
                                                                           {"caption", "hi"},
                                                                           {"format", "XML"},
                                                                           {"method", "photos.upload"},
                                                                           {"session_key", "session-key-42"},
                                                                           {"ss", "1"},
                                                                           {"v", "1.0"}},
                                                                          "session-secret-42"));
    state.runFor(30.0);
}

TEST_F(FacebookTest, ErrorAnswersCarryTheServersCodeAndMessage) {
    struct Case {
        const char* what;
        const char* appSecret;
        bool expireSession;
        std::string method;
        int64_t code;
        std::string message;
    } cases[] = {
        {"wrong application secret", "00000000000000000000000000000000", false, "facebook.auth.getSession",
         104, "Incorrect signature"},
        {"expired session", kAppSecret, true, "pages.isFan", 102, "Session key invalid or no longer valid"},
        {"unknown method", kAppSecret, false, "no.such.method", 3, "Unknown method"},
    };
    peer.addSession({42, "session-key-42", "session-secret-42"});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::shared_ptr<FBSession> session = FBSession::sessionForApplication(kAppKey, c.appSecret, nullptr);
        session->begin(42, "session-key-42", "session-secret-42", std::nullopt);
        if (c.expireSession) peer.expireSession("session-key-42");
        RequestLog log;
        run(FBRequest::requestWithSession(session.get(), &log), c.method, {{"auth_token", "t"}});
        ASSERT_TRUE(log.error);
        EXPECT_FALSE(log.result);
        EXPECT_EQ(log.outcomes, 1);
        EXPECT_EQ(log.error->domain, kFBRESTErrorDomain);
        EXPECT_EQ(log.error->code, c.code);
        EXPECT_EQ(log.error->localizedDescription, c.message);
        ASSERT_TRUE(log.error->requestArgs.isArray());
        EXPECT_FALSE(log.error->requestArgs.asArray().empty());
        peer.addSession({42, "session-key-42", "session-secret-42"});
    }
}

TEST_F(FacebookTest, AVideoUploadGoesToTheVideoHostNamedAndTypedAfterItsFile) {
    peer.answer("facebook.video.upload",
                "<video_upload_response><vid>1</vid><link>https://video.example/v/1</link>"
                "<src_big>https://video.example/t/1.jpg</src_big></video_upload_response>");
    struct Case {
        std::string file, name, type;
    } cases[] = {
        {"AR_Video.mp4", "data.mp4", "video/mp4"},
        {"AR_Video.avi", "data.avi", "video/x-msvideo"},
    };
    std::shared_ptr<FBSession> session = connectedSession();
    // Large enough for the upload to report progress along the way.
    const std::string video(300000, '\x01');
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        RequestLog log;
        std::shared_ptr<FBRequest> request = FBRequest::requestWithDelegate(&log);
        run(request, "facebook.video.upload",
            {{"title", "Jibberloo Pim, Pim & Pim"}, {"video", std::string("raw\0\xff", 5)}},
            FBData{video, c.file});
        ASSERT_FALSE(log.error) << log.error->localizedDescription;
        ASSERT_TRUE(log.result && log.result->isDictionary());
        EXPECT_EQ(*log.result->find("link"), "https://video.example/v/1");
        const testsocial::PeerCall call = peer.calls().back();
        EXPECT_EQ(call.server, "video");
        EXPECT_EQ(call.params.at("video"), std::string("raw\0\xff", 5)) << "raw, and outside the signature";
        ASSERT_EQ(call.files.size(), 1u);
        EXPECT_EQ(call.files[0].contentType, c.type);
        // The peer's form reader skips a part header without a name, so look at the body.
        EXPECT_NE(request->generatePostBody().find("Content-Disposition: form-data; filename=\"" + c.name +
                                                   "\"\r\nContent-Type: " + c.type + "\r\n\r\n"),
                  std::string::npos);
        EXPECT_EQ(call.files[0].content, video);
        ASSERT_FALSE(log.progress.empty());
        EXPECT_TRUE(std::is_sorted(log.progress.begin(), log.progress.end()));
        EXPECT_EQ(log.progress.back(), 1.0f);
    }
}

TEST_F(FacebookTest, ACallThatCannotBeMadeFailsWithAClearErrorAndSendsNothing) {
    const std::string boundary = FBRequest::kStringBoundary;
    struct Case {
        const char* what;
        const char* setting; // unset, or set to `value`
        std::optional<std::string> value;
        std::string appKey;
        std::string method;
        FBParams params;
        int64_t code;
        std::string mentions;
    } cases[] = {
        {"no API host",
         kFBSettingAPIHost,
         std::nullopt,
         kAppKey,
         "pages.isFan",
         {},
         kFBErrorSettingMissing,
         "\"facebook.api_host\""},
        {"no video host",
         kFBSettingVideoHost,
         std::nullopt,
         kAppKey,
         "facebook.video.upload",
         {},
         kFBErrorSettingMissing,
         "\"facebook.video_host\""},
        {"API host given as a plain-HTTP URL",
         kFBSettingAPIHost,
         "http://" + peer.apiHost(),
         kAppKey,
         "pages.isFan",
         {},
         kFBErrorSettingInvalid,
         "\"facebook.api_host\""},
        {"no application key",
         nullptr,
         std::nullopt,
         "",
         "pages.isFan",
         {},
         kFBErrorSettingMissing,
         "\"facebook.api_key\""},
        {"a value holding the boundary",
         nullptr,
         std::nullopt,
         kAppKey,
         "facebook.video.upload",
         {{"description", "before\r\n--" + boundary + "\r\nafter"}},
         kFBErrorValueContainsBoundary,
         "\"description\""},
    };
    peer.addSession({42, "k", "s"});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string variable = c.setting ? plat::Settings::environmentName(c.setting) : "";
        std::optional<testenv::ScopedEnv> setting;
        if (c.setting) setting.emplace(variable.c_str(), c.value);
        std::shared_ptr<FBSession> session = FBSession::sessionForApplication(c.appKey, kAppSecret, nullptr);
        session->begin(42, "k", "s", std::nullopt);
        RequestLog log;
        run(FBRequest::requestWithSession(session.get(), &log), c.method, c.params);
        ASSERT_TRUE(log.error);
        EXPECT_EQ(log.outcomes, 1);
        EXPECT_EQ(log.error->domain, kFBClientErrorDomain);
        EXPECT_EQ(log.error->code, c.code);
        EXPECT_NE(log.error->localizedDescription.find(c.mentions), std::string::npos)
            << log.error->localizedDescription;
        EXPECT_TRUE(log.startTimes.empty());
        EXPECT_TRUE(peer.calls().empty());
    }
}

TEST_F(FacebookTest, TransportFailuresAndUntrustedCertificatesFailTheCall) {
    testnet::RefusedPort refused;
    testnet::TestServer untrusted(testnet::TestServer::Scheme::Https, testnet::Certificate::OtherAuthority);
    untrusted.answer("/restserver.php", testnet::Answer::text("<ok>1</ok>"));
    struct Case {
        const char* what;
        std::string host;
        int64_t code;
    } cases[] = {
        {"nothing listens", refused.host(), plat::kURLErrorCannotConnectToHost},
        {"certificate from an unknown authority", untrusted.host(),
         plat::kURLErrorServerCertificateUntrusted},
    };
    std::shared_ptr<FBSession> session = connectedSession();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        setSetting(kFBSettingAPIHost, c.host);
        RequestLog log;
        run(FBRequest::requestWithDelegate(&log), "pages.isFan", {{"page_id", "1"}});
        ASSERT_TRUE(log.error);
        EXPECT_EQ(log.outcomes, 1);
        EXPECT_EQ(log.error->domain, plat::kURLErrorDomain);
        EXPECT_EQ(log.error->code, c.code);
    }
    EXPECT_EQ(untrusted.count("/restserver.php"), 0u);
}

TEST_F(FacebookTest, CancelStopsARunningCallOnceAndIsIgnoredOtherwise) {
    testnet::TestServer slow(testnet::TestServer::Scheme::Https);
    slow.answer("/restserver.php", testnet::Answer::stallAfter("<a>", std::chrono::milliseconds(5000)));
    setSetting(kFBSettingAPIHost, slow.host());
    std::shared_ptr<FBSession> session = connectedSession();
    RequestLog log;
    std::shared_ptr<FBRequest> request = FBRequest::requestWithDelegate(&log);
    request->cancel(); // not started: nothing
    EXPECT_EQ(log.outcomes, 0);
    request->call("pages.isFan", {{"page_id", "1"}});
    EXPECT_TRUE(request->loading());
    request->cancel();
    request->cancel();
    state.runFor(10.0);
    EXPECT_EQ(log.cancelled, 1);
    EXPECT_EQ(log.outcomes, 1);
    EXPECT_FALSE(request->loading());
}

// What the peer answers decides the outcome: only a 2xx answer whose document is the
// method's own response loads; an error page, an HTTP error with a well-formed body and
// another call's answer fail the call, and an "error_response" keeps the server's code
// whatever the status.
TEST_F(FacebookTest, OnlyASuccessfulAnswerHoldingTheMethodsOwnResponseLoads) {
    using testnet::Answer;
    const std::string errorPage = "<html><head><title>Oops</title></head><body>1</body></html>";
    const std::string ownUpload = "<video_upload_response><link>https://video.example/v/1</link>"
                                  "<src_big>https://video.example/t/1.jpg</src_big></video_upload_response>";
    auto xml = [](std::string body, int status) {
        Answer answer = Answer::text(std::move(body), status);
        answer.contentType = "text/xml; charset=utf-8";
        return answer;
    };
    auto html = [](std::string body, int status) {
        Answer answer = Answer::text(std::move(body), status);
        answer.contentType = "text/html";
        return answer;
    };
    struct Case {
        const char* what;
        std::string method;
        Answer answer;
        std::string domain; // "" for a result
        int64_t code;
    } cases[] = {
        {"the upload's own response", "facebook.video.upload", xml(ownUpload, 200), "", 0},
        {"an error page with 500", "facebook.video.upload", html(errorPage, 500), kFBClientErrorDomain,
         kFBErrorHTTPStatus},
        {"the upload's own response with 500", "facebook.video.upload", xml(ownUpload, 500),
         kFBClientErrorDomain, kFBErrorHTTPStatus},
        {"an empty 404", "facebook.video.upload", html("", 404), kFBClientErrorDomain, kFBErrorHTTPStatus},
        {"an undecodable 502", "facebook.video.upload", html("<p>Bad gateway", 502), kFBClientErrorDomain,
         kFBErrorHTTPStatus},
        {"a page that parses, with 200", "Users.hasAppPermission", html(errorPage, 200), kFBClientErrorDomain,
         kFBErrorUnexpectedAnswer},
        {"another call's answer", "Users.hasAppPermission",
         xml("<pages_isFan_response>1</pages_isFan_response>", 200), kFBClientErrorDomain,
         kFBErrorUnexpectedAnswer},
        {"the permission check's own answer", "Users.hasAppPermission",
         xml("<users_hasAppPermission_response>1</users_hasAppPermission_response>", 200), "", 0},
        {"a REST error with 500", "pages.isFan",
         xml(SocialNetworkPeer::errorXML(102, "Session key invalid", {{"method", "pages.isFan"}}), 500),
         kFBRESTErrorDomain, 102},
    };
    std::shared_ptr<FBSession> session = connectedSession();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        peer.answer(c.method, c.answer);
        RequestLog log;
        run(FBRequest::requestWithDelegate(&log), c.method,
            c.method == "facebook.video.upload" ? FBParams{{"title", "Jibberloo Pim, Pim & Pim"}}
                                                : FBParams{{"ext_perm", "publish_stream"}},
            c.method == "facebook.video.upload" ? FBDataParam(FBData{"VIDEO", "AR_Video.mp4"})
                                                : FBDataParam());
        EXPECT_EQ(log.outcomes, 1);
        if (c.domain.empty()) {
            EXPECT_TRUE(log.result);
            EXPECT_FALSE(log.error) << log.error->localizedDescription;
            continue;
        }
        EXPECT_FALSE(log.result) << "a result from " << c.what;
        ASSERT_TRUE(log.error);
        EXPECT_EQ(log.error->domain, c.domain);
        EXPECT_EQ(log.error->code, c.code) << log.error->localizedDescription;
        EXPECT_FALSE(log.error->localizedDescription.empty());
        if (c.code == kFBErrorHTTPStatus) {
            EXPECT_NE(log.error->localizedDescription.find(std::to_string(c.answer.status)),
                      std::string::npos)
                << log.error->localizedDescription;
        }
    }
}

TEST(FBRequestResponseName, EachMethodAnswersInItsOwnElement) {
    EXPECT_EQ(FBRequest::responseElementName("facebook.video.upload"), "video_upload_response");
    EXPECT_EQ(FBRequest::responseElementName("facebook.auth.getSession"), "auth_getSession_response");
    EXPECT_EQ(FBRequest::responseElementName("Users.hasAppPermission"), "Users_hasAppPermission_response");
    EXPECT_EQ(FBRequest::responseElementName("pages.isFan"), "pages_isFan_response");
}
