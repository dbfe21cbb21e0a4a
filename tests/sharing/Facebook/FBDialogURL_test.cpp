// Reading the dialog pages' outcome URLs: the token by its exact name wherever it stands,
// and the page's host as the settings name it.
#include "sharing/Facebook/FBDialogURL.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

// Each URL goes through FBQueryOf and then FBQueryValue. The cases show that only the text between
// '?' and '#' is searched. A fragment's "auth_token=other" loses to the query's "abc", and a
// fragment alone gives nothing. A value of "auth_token=" yields an empty string rather than
// nullopt, so a present but empty token stays distinct from a missing one. Names must match whole,
// so "oauth_token", "auth_tokens" and a value that merely contains "auth_token=" are not the
// token.
TEST(FBDialogURL, TheTokenIsTheParameterNamedExactlyAuthToken) {
    struct Case {
        const char* url;
        std::optional<std::string> token;
    } cases[] = {
        {"fbconnect://success?auth_token=abc", "abc"},
        {"fbconnect://success?auth_token=abc&uid=7", "abc"},
        {"fbconnect://success?uid=7&auth_token=abc&x=1", "abc"},
        {"fbconnect://success?&auth_token=abc", "abc"},
        {"fbconnect://success?x=1&auth_token=", ""},
        {"fbconnect://success?auth_token=abc#auth_token=other", "abc"},
        {"fbconnect://success?oauth_token=abc", std::nullopt},
        {"fbconnect://success?x=auth_token=abc", std::nullopt},
        {"fbconnect://success?auth_tokens=abc", std::nullopt},
        {"fbconnect://success#auth_token=abc", std::nullopt},
        {"fbconnect:success", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        const std::optional<std::string> query = FBQueryOf(c.url);
        // A URL with no query, such as "fbconnect:success", has no '?'. It is mapped to nullopt
        // here, so it compares equal to a URL whose query lacks the parameter.
        EXPECT_EQ(query ? FBQueryValue(*query, "auth_token") : std::nullopt, c.token);
    }
}

// The scheme is matched without regard to case, so "FBConnect:cancel" is still Cancel. It must be
// the URL's whole scheme: "fbconnectx:" and an https page whose path contains "fbconnect:cancel"
// are both None.
TEST(FBDialogURL, OutcomesAndTheirHost) {
    EXPECT_EQ(FBOutcomeOf("fbconnect:cancel"), FBOutcome::Cancel);
    EXPECT_EQ(FBOutcomeOf("FBConnect:cancel"), FBOutcome::Cancel);
    EXPECT_EQ(FBOutcomeOf("fbconnect:success"), FBOutcome::Success);
    EXPECT_EQ(FBOutcomeOf("fbconnect://success?auth_token=1"), FBOutcome::Success);
    EXPECT_EQ(FBOutcomeOf("https://login.example/fbconnect:cancel"), FBOutcome::None);
    EXPECT_EQ(FBOutcomeOf("fbconnectx:cancel"), FBOutcome::None);

    // The url must use https, matched without regard to case. Port 443 is dropped, so
    // "Login.Example:443" matches "login.example", but any other port must equal the one in the
    // host. Userinfo before '@', a longer host ending elsewhere, and the host named only inside
    // the query never count, and an empty url or host never matches.
    struct Case {
        const char* url;
        const char* host;
        bool on;
    } cases[] = {
        {"https://login.example/login.php?x=1", "login.example", true},
        {"HTTPS://Login.Example:443/", "login.example", true},
        {"https://login.example:8443/", "login.example:8443", true},
        {"https://127.0.0.1:8443?x", "127.0.0.1:8443", true},
        {"https://[::1]:8443/p", "[::1]:8443", true},
        {"http://login.example/", "login.example", false},
        {"https://login.example:8444/", "login.example:8443", false},
        {"https://login.example.evil.example/", "login.example", false},
        {"https://login.example@evil.example/", "login.example", false},
        {"https://evil.example/?https://login.example/", "login.example", false},
        {"", "login.example", false},
        {"https://login.example/", "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        EXPECT_EQ(FBURLIsOnHost(c.url, c.host), c.on);
    }
    // Both the query and the fragment are cut, so a URL stripped this way carries no token.
    EXPECT_EQ(FBURLWithoutQuery("fbconnect://success?auth_token=secret#x"), "fbconnect://success");
}

} // namespace
