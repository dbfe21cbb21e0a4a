// A mail on its way is stopped from another thread, as the composer's Cancel does it, at
// whatever stage the server holds it in silence; what it had not taken is not sent.
#include "platform/net/MailTransfer.h"
#include "tests/support/net/SmtpServer.h"
#include "tests/support/net/TestServers.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <thread>

using testnet::SmtpServer;

namespace {

const plat::MailEnvelope kEnvelope{"player@home.example", {"friend@mail.example"}};
const std::string kMessage = "Subject: x\r\n\r\nbody\r\n";

// Waits until `done` holds; false when it never does (a limit against a client that never
// comes or never leaves, not a measurement).
template <typename Done> bool waitFor(Done done) {
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done() && std::chrono::steady_clock::now() < giveUp)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return done();
}

TEST(MailTransferCancel, StopsTheTransferWhereTheServerHoldsItAndSendsNothing) {
    testnet::NetTestScope scope;
    const struct {
        const char* label;
        SmtpServer::Security security;
        SmtpServer::Stage stage;
    } cases[] = {
        // The server of every time-out: it takes the connection and never says a word.
        {"no greeting", SmtpServer::Security::StartTls, SmtpServer::Stage::Greeting},
        {"no greeting over TLS", SmtpServer::Security::Implicit, SmtpServer::Stage::Greeting},
        {"no answer to the message", SmtpServer::Security::StartTls, SmtpServer::Stage::Data},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        SmtpServer server(c.security);
        server.stallAt(c.stage);
        plat::MailCancellation cancellation;
        std::optional<plat::MailTransferResult> result;
        std::thread sender([&] {
            result = plat::sendMail({server.url(), "", ""}, kEnvelope, kMessage, &cancellation);
        });
        const bool stalled = waitFor([&] { return server.stalled() == 1; });
        cancellation.cancel();
        sender.join();
        ASSERT_TRUE(stalled);
        EXPECT_TRUE(waitFor([&] { return server.leftWhileStalled() == 1; })) << "the connection is closed";
        ASSERT_TRUE(result);
        EXPECT_FALSE(result->sent);
        EXPECT_TRUE(result->cancelled);
        EXPECT_EQ(result->reason, "the sending was cancelled");
        EXPECT_TRUE(server.messages().empty());
        EXPECT_TRUE(cancellation.isCancelled());
    }
}

// Cancelled before it starts: no connection is made at all. Cancelled after the server took
// the mail: it was sent, and says so.
TEST(MailTransferCancel, BeforeTheStartNothingConnectsAndAfterTheEndTheMailIsSent) {
    testnet::NetTestScope scope;
    SmtpServer server;
    plat::MailCancellation early;
    early.cancel();
    const plat::MailTransferResult stopped =
        plat::sendMail({server.url(), "", ""}, kEnvelope, kMessage, &early);
    EXPECT_TRUE(stopped.cancelled);
    EXPECT_FALSE(stopped.sent);
    EXPECT_EQ(server.connections(), 0);

    plat::MailCancellation late;
    const plat::MailTransferResult sent = plat::sendMail({server.url(), "", ""}, kEnvelope, kMessage, &late);
    late.cancel(); // the transfer is over: nothing is left to wake
    EXPECT_TRUE(sent.sent) << sent.reason;
    EXPECT_FALSE(sent.cancelled);
    EXPECT_EQ(server.messages().size(), 1u);
}

} // namespace
