// What a failed transfer tells the user is in plain words; libcurl's own texts, which
// name SSH keys and errno values, go only to the log that --verbose shows.
#include "platform/net/MailTransfer.h"
#include "platform/net/URLConnection.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/net/SmtpServer.h"
#include "tests/support/net/TestServers.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

using testnet::Certificate;
using testnet::SmtpServer;

namespace {

// Words of libcurl's texts that must not reach the user.
void expectPlain(const std::string& told) {
    for (const char* word : {"SSL", "SSH", "peer", "errno", "libcurl", "Failure when"})
        EXPECT_EQ(told.find(word), std::string::npos) << "\"" << word << "\" in: " << told;
}

TEST(MailTransferFailure, IsToldInPlainWordsWithTheDetailInTheLog) {
    testnet::NetTestScope scope;
    const struct {
        const char* label;
        SmtpServer::Security security;
        Certificate certificate;
        std::optional<SmtpServer::Stage> drop;
        std::string reason;
        std::string logged; // a part of the detail in the log
    } cases[] = {
        {"self-signed certificate, TLS from the start",
         SmtpServer::Security::Implicit,
         Certificate::SelfSigned,
         {},
         "the mail server's certificate is not trusted",
         "self-signed"},
        {"self-signed certificate after STARTTLS",
         SmtpServer::Security::StartTls,
         Certificate::SelfSigned,
         {},
         "the mail server's certificate is not trusted",
         "self-signed"},
        {"connection dropped after the greeting", SmtpServer::Security::StartTls, Certificate::Trusted,
         SmtpServer::Stage::Ehlo, "the connection to the mail server was lost", "libcurl"},
        {"connection dropped at the message", SmtpServer::Security::Implicit, Certificate::Trusted,
         SmtpServer::Stage::Data, "the connection to the mail server was lost", "libcurl"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        SmtpServer server(c.security, "", "", c.certificate);
        if (c.drop) server.dropAt(*c.drop);
        ::testing::internal::CaptureStderr();
        const plat::MailTransferResult result =
            plat::sendMail({server.url(), "", ""}, {"player@home.example", {"friend@mail.example"}},
                           "Subject: x\r\n\r\nbody\r\n");
        const std::string log = ::testing::internal::GetCapturedStderr();
        EXPECT_FALSE(result.sent);
        EXPECT_EQ(result.reason, c.reason);
        expectPlain(result.reason);
        EXPECT_NE(log.find(c.logged), std::string::npos) << log;
        EXPECT_TRUE(server.messages().empty());
    }
}

TEST(URLConnectionFailure, IsToldInPlainWordsWithTheDetailInTheLog) {
    testnet::NetTestScope scope;
    testnet::TestServer selfSigned(testnet::TestServer::Scheme::Https, Certificate::SelfSigned);
    testnet::TestServer dropping;
    selfSigned.answer("/", testnet::Answer::text("secret"));
    dropping.answer("/", testnet::Answer::closeMidBody("part", 1000));
    const struct {
        const char* label;
        std::string url;
        plat::URLErrorCode code;
        std::string logged;
    } cases[] = {
        {"self-signed certificate", selfSigned.url("/"), plat::kURLErrorServerCertificateUntrusted,
         "self-signed"},
        {"connection dropped", dropping.url("/"), plat::kURLErrorNetworkConnectionLost, "libcurl"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        ::testing::internal::CaptureStderr();
        const auto result = plat::URLConnection::sendSynchronousRequest(plat::URLRequest(c.url));
        const std::string log = ::testing::internal::GetCapturedStderr();
        ASSERT_TRUE(result.error);
        EXPECT_EQ(result.error->code, c.code);
        // The plain words, then which server it was.
        const std::string& description = result.error->localizedDescription;
        EXPECT_TRUE(description.starts_with(plat::urlError(c.code).localizedDescription + " "))
            << description;
        EXPECT_NE(description.find(testnet::serverOf(c.url)), std::string::npos) << description;
        expectPlain(result.error->localizedDescription);
        EXPECT_NE(log.find(c.logged), std::string::npos) << log;
    }
    EXPECT_EQ(selfSigned.count("/"), 0u);
}

} // namespace
