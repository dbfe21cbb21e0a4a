// Mailing a take from the headless program, as a user does it: a script records a short
// take, chooses "Send via E-Mail" in the share sheet, types the address into the composer
// and sends; the SMTP server the test runs on 127.0.0.1 receives the video as an attachment,
// the video the sheet then saves.
#include "platform/foundation/PropertyValue.h"
#include "platform/security/Digest.h"
#include "tests/frontend/ProgramRun.h"
#include "tests/platform/services/ServicesTestSupport.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/net/SmtpServer.h"
#include "tests/support/net/TestServers.h"

#include <gtest/gtest.h>

using namespace programtest;

TEST(MailRun, ATakeMailedFromTheShareSheetArrivesWithTheVideoAttached) {
    const std::string dir = testenv::makeScratchDir("mail-run"), frames = dir + "/frames";
    testnet::SmtpServer server;
    writeText(dir + "/settings.json", R"({"mail": {"smtp_url": ")" + server.url() +
                                          R"(", "from": "player@home.example"}, "net": {"ca_file": ")" +
                                          testnet::certificateAuthorityFile() + R"("}})");
    // The record button twice, "Send via E-Mail" in the sheet, then in the composer the To
    // field, the address, and Send; "OK" on the sent alert, "No Thanks" on the rate question;
    // then "Save to Photos" in the sheet, which saves the video the mail carried.
    writeText(dir + "/script.json", R"({ "events": [ { "at": 0.5, "tap": [30, 30] },
                                                  { "at": 2.5, "tap": [30, 30] },
                                                  { "at": 3.0, "tap": [160, 382] },
                                                  { "at": 5.0, "tap": [190, 66] },
                                                  { "at": 5.2, "text": "friend@mail.example" },
                                                  { "at": 5.5, "tap": [284, 21] },
                                                  { "at": 6.5, "tap": [160, 268] },
                                                  { "at": 7.5, "tap": [92, 269] },
                                                  { "at": 8.5, "tap": [160, 226] } ] })");
    const Finished run = runWithHomeIn(dir, "10");
    ASSERT_TRUE(run.exited) << "killed by signal " << run.status;
    ASSERT_EQ(run.status, 0) << run.err;

    const auto messages = server.messages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].recipients, std::vector<std::string>{"friend@mail.example"});
    EXPECT_TRUE(messages[0].encrypted);
    const std::string video = readText(dir + "/Videos/Jibberloo/AR_Video.mp4");
    ASSERT_FALSE(video.empty()) << "the take's video, kept for the sheet's next choice";
    const auto mail = servicestest::parseMailData(messages[0].data, dir);
    EXPECT_EQ(mail.subject, "Jibberloo video");
    ASSERT_EQ(mail.attachments.size(), 1u);
    EXPECT_EQ(mail.attachments[0].fileName, "Jibberpim.mp4");
    EXPECT_EQ(mail.attachments[0].sha1, plat::sha1Hex(video));

    // "No Thanks" was kept, and the share sheet is back: its button where it was tapped.
    const auto properties = plat::readPropertyListFile(dir + "/Documents/properties.plist");
    ASSERT_TRUE(properties && properties->find("didUserRateApp"));
    EXPECT_EQ(properties->find("didUserRateApp")->asInteger(), 1);
    const auto sheet = plat::decodeImageFile(frames + "/frame-000080.png");
    const auto before = plat::decodeImageFile(frames + "/frame-000029.png");
    ASSERT_TRUE(sheet && before);
    EXPECT_TRUE(colourAt(*sheet, 60, 382, before->rgba(60, 382), 4)) << "the sheet's button again";
}
