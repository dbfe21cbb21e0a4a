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

// The sentence that names the server of `url` after a failure to reach it, as the
// URL-loading errors name theirs.
std::string naming(const char* sentence, const std::string& url) {
    const std::string server = testnet::serverOf(url);
    return std::string(sentence).replace(std::string(sentence).find("{}"), 2, server);
}

// Each failure is told once, in the words every exchange uses for it, then the sentence
// that names the server.
TEST(MailTransferFailure, IsToldInPlainWordsWithTheDetailInTheLog) {
    testnet::NetTestScope scope;
    const std::string noFile = scope.folder() + "/no-such-authorities.pem";
    const struct {
        const char* label;
        SmtpServer::Security security;
        Certificate certificate;
        std::optional<SmtpServer::Stage> drop;
        std::string caFile; // "" for the test authority's
        std::string reason;
        const char* named;  // the sentence naming the server, "{}" for it
        std::string logged; // a part of the detail in the log
    } cases[] = {
        {"self-signed certificate, TLS from the start",
         SmtpServer::Security::Implicit,
         Certificate::SelfSigned,
         {},
         "",
         "The server's certificate is not trusted.",
         "The certificate came from the server {}.",
         "self-signed"},
        {"self-signed certificate after STARTTLS",
         SmtpServer::Security::StartTls,
         Certificate::SelfSigned,
         {},
         "",
         "The server's certificate is not trusted.",
         "The certificate came from the server {}.",
         "self-signed"},
        {"connection dropped after the greeting", SmtpServer::Security::StartTls, Certificate::Trusted,
         SmtpServer::Stage::Ehlo, "", "The network connection was lost.",
         "The exchange with the server {} broke off.", "libcurl"},
        {"connection dropped at the message", SmtpServer::Security::Implicit, Certificate::Trusted,
         SmtpServer::Stage::Data, "", "The network connection was lost.",
         "The exchange with the server {} broke off.", "libcurl"},
        {"the authorities to trust cannot be read",
         SmtpServer::Security::Implicit,
         Certificate::Trusted,
         {},
         noFile,
         "The certificate authorities to trust (the setting \"net.ca_file\") could not be read.",
         "No encrypted connection could be set up with the server {}.",
         noFile},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        SmtpServer server(c.security, "", "", c.certificate);
        if (c.drop) server.dropAt(*c.drop);
        plat::URLConnection::setCertificateAuthorityFile(
            c.caFile.empty() ? testnet::certificateAuthorityFile() : c.caFile);
        ::testing::internal::CaptureStderr();
        const plat::MailTransferResult result =
            plat::sendMail({server.url(), "", ""}, {"player@home.example", {"friend@mail.example"}},
                           "Subject: x\r\n\r\nbody\r\n");
        const std::string log = ::testing::internal::GetCapturedStderr();
        EXPECT_FALSE(result.sent);
        EXPECT_FALSE(result.cancelled);
        EXPECT_EQ(result.reason, c.reason + " " + naming(c.named, server.url()));
        expectPlain(result.reason);
        EXPECT_NE(log.find(c.logged), std::string::npos) << log;
        EXPECT_TRUE(server.messages().empty());
    }
}

// A mail server that cannot be looked up or reached, or takes the connection and never says
// a word (its wait cut short here), is named by its host and port, as every server is that
// the program cannot reach: the port the address gives, else the scheme's.
TEST(MailTransferFailure, NamesTheServerThatCannotBeFoundReachedOrDoesNotAnswer) {
    testnet::NetTestScope scope;
    testnet::RefusedPort refused;
    testnet::SilentPort silent;
    plat::URLConnection::setLongestTimeout(1.0); // the server's 30 s cut short
    // Under .invalid, which names no host, and with a label longer than DNS allows (63
    // bytes), so that the resolver refuses it without asking any name server.
    const std::string nowhere = std::string(64, 'n') + ".invalid";
    const struct {
        std::string url;
        std::string reason;
    } cases[] = {
        {"smtps://" + silent.host(), testnet::timedOutText(silent.host())},
        {"smtp://" + silent.host() + "/", testnet::timedOutText(silent.host())},
        {"smtps://" + refused.host(), testnet::unreachableText(refused.host())},
        {"SMTP://" + refused.host(), testnet::unreachableText(refused.host())},
        {"smtps://" + nowhere,
         "The server's name could not be found. The server " + nowhere + ":465 could not be looked up."},
        {"smtp://" + nowhere + ":2525",
         "The server's name could not be found. The server " + nowhere + ":2525 could not be looked up."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        ::testing::internal::CaptureStderr();
        const plat::MailTransferResult result = plat::sendMail(
            {c.url, "", ""}, {"player@home.example", {"friend@mail.example"}}, "Subject: x\r\n\r\nbody\r\n");
        ::testing::internal::GetCapturedStderr();
        EXPECT_FALSE(result.sent);
        EXPECT_EQ(result.reason, c.reason);
        expectPlain(result.reason);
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
