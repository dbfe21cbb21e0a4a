// The services' worker threads on the real main loop: a mail sent and a video saved while
// the main thread keeps running, each result arriving on the main thread.
#include "platform/foundation/Settings.h"
#include "platform/services/MailComposeViewController.h"
#include "platform/services/PhotoLibrary.h"
#include "tests/platform/services/ServicesTestSupport.h"
#include "tests/support/ProgramState.h"
#include "tests/support/net/SmtpServer.h"
#include "tests/support/net/TestServers.h"

#include <gtest/gtest.h>

#include <fstream>

using namespace plat;

namespace {

// Records the result of the send, and whether the delegate was called on the main loop's thread;
// `done` is what runUntil polls.
struct Heard : MailComposeViewControllerDelegate {
    void mailComposeController(MailComposeViewController&, MailComposeResult r,
                               const std::optional<MailComposeError>&) override {
        // Read at the moment of the call: a call from any thread other than the main loop's leaves
        // this false.
        onMain = RunLoop::main().isLoopThread();
        result = r;
        done = true;
    }
    bool done = false, onMain = false;
    MailComposeResult result = MailComposeResult::Cancelled;
};

// Runs the real loop until `done` says so, for at most 30 s.
template <class Done> bool runUntil(testenv::ProgramState& state, Done done) {
    // 3000 steps of 0.01 s make up the 30 s bound; the loop stops as soon as done() holds, and the
    // final done() reports whether it held in time.
    for (int i = 0; i < 3000 && !done(); ++i)
        state.runFor(0.01);
    return done();
}

} // namespace

TEST(ServicesThreaded, AMailAndAVideoSaveFinishOnTheMainThreadOfARealLoop) {
    testenv::ProgramState state({.realTime = true});
    testnet::NetTestScope net;
    testnet::SmtpServer server(testnet::SmtpServer::Security::StartTls);
    // The temporary ofstream is closed at the end of this statement, so the file is complete
    // before reload() reads it; the SMTP URL points at the local StartTls server.
    std::ofstream(Settings::shared().path())
        << R"({"mail.smtp_url": ")" << server.url() << R"(", "mail.from": "player@home.example"})";
    Settings::shared().reload();

    Heard heard;
    auto mail = MailComposeViewController::create();
    mail->setMailComposeDelegate(&heard);
    mail->setToRecipients({"friend@mail.example"});
    mail->addAttachmentData(std::string(300000, 'v'), "video/mp4", "Jibberpim.mp4");
    // The save below is started before the loop runs at all, so the mail and the save are in
    // flight together.
    mail->send();

    const std::string videos = testenv::makeScratchDir("videos");
    servicestest::writeFile(videos + "/take.mp4", std::string(200000, 'm'));
    setVideosDirectory(videos);
    bool savedDone = false, saved = false, savedOnMain = false;
    saveVideoAtPathToSavedPhotosAlbum(videos + "/take.mp4",
                                      [&](const std::string&, const std::string&, const auto& error) {
                                          savedOnMain = RunLoop::main().isLoopThread();
                                          // `saved` is true only when the completion brought no
                                          // error.
                                          saved = !error;
                                          savedDone = true;
                                      });

    // ASSERT, so that a timeout ends the test before it reads results that never came.
    ASSERT_TRUE(runUntil(state, [&] { return heard.done && savedDone; }));
    EXPECT_EQ(heard.result, MailComposeResult::Sent);
    EXPECT_TRUE(heard.onMain);
    EXPECT_TRUE(saved);
    EXPECT_TRUE(savedOnMain);
    // Exactly one message reached the server: the send was not repeated.
    EXPECT_EQ(server.messages().size(), 1u);
}
