// Addresses made absolute against a server-given base, and which redirects may be
// followed; the odd cases are ones fuzzing found. Addresses here are only parsed, never
// contacted.
#include "platform/net/URLRequest.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

TEST(URLResolution, ReferencesBecomeAbsoluteAgainstTheirBase) {
    const struct {
        std::string base, reference;
        std::optional<std::string> resolved;
    } cases[] = {
        {"https://h.example/a/b?x=1", "../c?d=2", "https://h.example/c?d=2"},
        {"https://h.example/a/b", "//other.example:8080/p", "https://other.example:8080/p"},
        {"https://h.example/a#f", "", "https://h.example/a"},
        {"https://h.example/", "fbconnect:success", "fbconnect:success"},
        {"not a url", "/x", std::nullopt},
        {"62://%7f2f", "", std::nullopt}, // a scheme starts with a letter
    };
    for (const auto& c : cases)
        EXPECT_EQ(plat::resolveURL(c.base, c.reference), c.resolved) << c.base << " + " << c.reference;
}

TEST(RedirectRefusal, OnlyTheSameServerTakesACredentialAndNothingGoesFromHttpsToHttp) {
    plat::URLRequest plain("https://h.example/");
    plat::URLRequest secret("https://h.example/");
    secret.carriesSecret = true;
    const struct {
        const plat::URLRequest& request;
        std::string from, to;
        int code; // 0: may be followed
    } cases[] = {
        {plain, "https://h.example/a", "http://h.example/a", plat::kURLErrorInsecureRedirect},
        {plain, "https://h.example/a", "http://://H.EXAMPLE/", plat::kURLErrorBadServerResponse},
        {plain, "https://h.example/a", "https://other.example/a", 0},
        {plain, "http://h.example/a", "https://other.example/a", 0},
        {secret, "https://h.example/a", "https://h.example:443/b", 0},
        {secret, "https://H.Example/a", "https://h.example/b", 0},
        {secret, "https:/%36", "https://0.0.0.6/b", 0}, // the same host, written two ways
        {secret, "https://h.example/a", "https://h.example:8443/b", plat::kURLErrorRedirectToOtherServer},
        {secret, "https://127.0.0.1/a", "https://localhost/b", plat::kURLErrorRedirectToOtherServer},
        {secret, "http://h.example/a", "https://h.example/b", plat::kURLErrorRedirectToOtherServer},
    };
    for (const auto& c : cases) {
        const std::optional<plat::NetError> refusal = plat::redirectRefusal(c.request, c.from, c.to);
        EXPECT_EQ(refusal ? int(refusal->code) : 0, c.code) << c.from << " -> " << c.to;
    }
}

TEST(CarriesCredential, IsRecognisedInHeadersQueriesAddressesAndBodies) {
    const auto with = [](const std::string& url, const std::string& header = "",
                         const std::string& method = "GET") {
        plat::URLRequest request(url);
        if (!header.empty()) request.setValue("v", header);
        request.method = method;
        return request.carriesCredential();
    };
    EXPECT_FALSE(with("https://h.example/grid.json?lang=en&deviceId=1"));
    EXPECT_FALSE(with("https://h.example/", "Accept"));
    EXPECT_TRUE(with("https://h.example/", "X-GData-Key"));
    EXPECT_TRUE(with("https://h.example/", "Authorization"));
    EXPECT_TRUE(with("https://h.example/", "X-Auth-Token"));
    EXPECT_TRUE(with("https://h.example/r.php?method=x&session_key=s"));
    EXPECT_TRUE(with("https://h.example/r.php?sessionKey=s"));
    EXPECT_TRUE(with("https://h.example/r.php?api%5Fkey=k"));
    EXPECT_TRUE(with("https://user:pass@h.example/"));
    EXPECT_TRUE(with("https://h.example/", "", "PUT"));
    EXPECT_FALSE(with("https://h.example/design?signed=1")) << "words, not parts of words";
}

} // namespace
