#pragma once
// The redirects a client must not follow with a secret: a 307 to plain http on another port
// and a 302 to another host name. forEachForbiddenRedirect runs `send` once against a
// peer that answers with each of them, then checks that neither target heard anything;
// `secret` names what would have leaked, for the failure messages.
#include "tests/support/net/TestServers.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace testnet {

inline void forEachForbiddenRedirect(const Answer& targetsAnswer, const std::string& secret,
                                     const std::function<void(RedirectingPeer&)>& send) {
    TestServer plain;
    TestServer elsewhere(TestServer::Scheme::Https);
    for (TestServer* other : {&plain, &elsewhere})
        other->answerOthers([targetsAnswer](const Received&) { return targetsAnswer; });
    const struct {
        const char* label;
        std::string target;
        int status;
    } cases[] = {
        {"307 to http on another port", plain.url(""), 307},
        {"302 to another host name", elsewhere.urlOnHost("localhost", ""), 302},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        RedirectingPeer redirecting(c.target, c.status);
        send(redirecting);
        EXPECT_TRUE(plain.received().empty()) << "the " << secret << " went out in clear";
        EXPECT_TRUE(elsewhere.received().empty()) << "the " << secret << " went to another host";
    }
}

} // namespace testnet
