/*
 * Runs YouTubeService against a local VideoSitePeer to check which alert uploadErrorMessage gives
 * for each refused login answer. A second test checks how getSubstring cuts a quoted value between
 * a start marker and an end marker. The first test routes both hosts to the peer through a
 * settings file and drives each attempt by running a virtual main loop.
 */
#include "platform/foundation/Settings.h"
#include "sharing/VideoSite/YouTubeAnswers.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/net/TestServers.h"
#include "tests/support/videosite/VideoSitePeer.h"

#include <gtest/gtest.h>

#include <fstream>

namespace {

TEST(YouTubeAnswersTest, FailedLoginsGiveTheAlertOfTheirErrorWord) {
    testenv::VirtualMainLoop loop;
    testnet::NetTestScope scope;
    testvideosite::VideoSitePeer peer;
    const std::string key(98, 'K');
    peer.setDeveloperKey(key);
    const std::string settingsFile = scope.folder() + "/settings.json";
    // Both the login host and the upload host point at the peer, so every request in the test goes
    // to it.
    std::ofstream(settingsFile) << R"({"youtube.login_host": ")" + peer.host() +
                                       R"(", "youtube.upload_host": ")" + peer.host() + R"("})";
    plat::Settings settings(settingsFile);
    plat::YouTubeService service(settings);
    service.setUserCredentials("pim", "secret");
    service.setDeveloperKey(key);

    // The error word matches in any letter case but only as a whole word: BadAuthentication2 gets
    // the generic upload alert. An answer with no Error line gives the status alert.
    const std::pair<const char*, const char*> cases[] = {
        {"Error=BadAuthentication\n", "Wrong username or password"},
        {"Error=badauthentication\n", "Wrong username or password"},
        {"Error=BADAUTHENTICATION\n", "Wrong username or password"},
        {"Error=bAdAuThEnTiCaTiOn\n", "Wrong username or password"},
        {"Error=CaptchaRequired\nCaptchaToken=abc\nCaptchaUrl=Captcha?ctoken=abc\n",
         "Cannot upload at the moment. Try again in 10 sec."},
        {"Error=captcharequired\n", "Cannot upload at the moment. Try again in 10 sec."},
        {"Error=ServiceUnavailable\n", "Error while uploading to YouTube"},
        {"Error=BadAuthentication2\n", "Error while uploading to YouTube"},
        {"Info=WebLoginRequired\n", "The video site refused the login (status 403)."},
    };
    for (const auto& [answer, message] : cases) {
        SCOPED_TRACE(answer);
        // The peer answers the following logins with this body.
        peer.failLogins(answer);
        std::optional<std::string> shown;
        plat::YouTubeUploadEntry entry;
        entry.data = "video";
        entry.mimeType = "video/mp4";
        // Each attempt must end in the callback with an error, and running the loop for a second
        // lets the login round trip finish.
        auto ticket = service.fetchEntryByInsertingEntry(
            entry, service.uploadURLForUser("default"),
            [&](plat::YouTubeServiceTicket&, const plat::YouTubeEntry*, const plat::YouTubeError* error) {
                ASSERT_TRUE(error);
                shown = uploadErrorMessage(*error);
            });
        loop.runFor(1.0);
        EXPECT_EQ(shown, message);
    }
    // No upload reached the peer, since every login was refused.
    EXPECT_TRUE(peer.uploads().empty());
}

TEST(YouTubeAnswersTest, GetSubstringCutsTheQuotedValueAfterTheStartMarker) {
    struct Case {
        const char *start, *end, *content;
        std::optional<std::string> expected;
    };
    // For "url='' " the result is the empty text between the quotes. A single character between
    // the markers, or none, gives nothing, and so does an empty start or end marker.
    const Case cases[] = {
        {"media:thumbnail url=", " ", "<media:thumbnail url='A' height='90'/>", "A"},
        {"media:content url=", " ", "<media:content url='X' type='Y'/>", "X"},
        {"url=", " ", "url='first' url='second' ", "first"},
        {"url=", "TYPE", "url='v'type=", "v"},         // the end marker in any case
        {"URL=", " ", "url='v' ", std::nullopt},       // the start marker exactly
        {"url=", " ", "<none here/>", std::nullopt},   // no start marker
        {"url=", " ", " url='unended'", std::nullopt}, // no end marker after it
        {"url=", " ", "url='' ", ""},                  // two characters: the quotes alone
        {"url=", " ", "url=' ", std::nullopt},         // one character between the markers
        {"url=", " ", "url= x", std::nullopt},         // none
        {"", " ", "url='v' ", std::nullopt},
        {"url=", "", "url='v' ", std::nullopt},
        {"url=", " ", "url='\xC3\xA9t\xC3\xA9' ", "\xC3\xA9t\xC3\xA9"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(getSubstring(c.start, c.end, c.content), c.expected) << c.start << " | " << c.content;
}

} // namespace
