// The sharing screen's mails against an SMTP server on 127.0.0.1: the video as an
// attachment, the link of an uploaded video, and where each result of the composer leads.
#include "platform/security/CredentialStore.h"
#include "platform/security/Digest.h"
#include "platform/ui/Button.h"
#include "platform/ui/TextField.h"
#include "platform/ui/TextView.h"
#include "tests/platform/services/ServicesTestSupport.h"
#include "tests/sharing/ShareFlowFixture.h"
#include "tests/support/net/SmtpServer.h"
#include "tests/support/net/TestServers.h"

#include <chrono>
#include <thread>

using servicestest::parseMail;
using servicestest::parseMailData;
using servicestest::readFile;
using testnet::SmtpServer;

namespace {

// Path of the MP4 sample in the shared video folder. The cases below use it wherever the video's
// type does not matter.
std::string mp4() {
    return servicestest::videoFolder() + "/take.mp4";
}

// The alert's text where no mail can be sent, and what follows it to say why.
const std::string kCannotSend = "Cannot send email, you do not have configured mail client\n\n";
// Used as it stands when both settings are missing. The callers append the settings file's name,
// and a trailing remark when the file was not valid JSON.
const std::string kSetBoth =
    "Set \"mail.smtp_url\" (your mail server, smtps://host:port) and \"mail.from\" (your address)";

// Each test makes its own SmtpServer and points the settings at it. net.folder() holds files the
// tests write and is the folder parseMailData is given.
struct MailFlowTest : sharetest::ShareFlowTest {
    testnet::NetTestScope net;

    // `more`: further settings, each after a comma.
    void useServer(const std::string& url, const std::string& more = "") {
        // `more` goes after the mail object and before the outer brace. So useServer(u, R"(,
        // "store": {...})") configures {"mail": {"smtp_url": "u", "from": ...}, "store": {...}}.
        configure(R"({"mail": {"smtp_url": ")" + url + R"(", "from": "player@home.example"})" + more + "}");
    }
    // The dynamic_cast yields null both when nothing is shown modally and when the modal
    // controller is not a mail composer.
    static plat::MailComposeViewController* composer(ShareMainView& screen) {
        return dynamic_cast<plat::MailComposeViewController*>(screen.modalViewController());
    }
    // The e-mail share's screen with its composer on show.
    std::shared_ptr<sharetest::FlowScreen> openComposer(const std::string& video) {
        auto screen = open(ShareMainView::kShareByEmail, video);
        // The e-mail share shows its composer 0.3 s after opening, as the first test checks at
        // 0.29 and 0.31 s.
        ui.loop.runFor(0.3);
        // EXPECT rather than ASSERT, so the screen is returned even without a composer. Callers
        // check composer() again before using it.
        EXPECT_NE(composer(*screen), nullptr);
        return screen;
    }
    // Types the address and sends; runs the loop until the composer has its result.
    void sendTo(plat::MailComposeViewController& mail) {
        mail.toField()->setText("friend@mail.example");
        mail.send();
        // 0.1 s of loop is enough for the local server's result to come back as an alert.
        ui.loop.runFor(0.1);
    }
    // Answers the alert of `tag` with its first button.
    void answer(int tag, int button = 0) {
        plat::AlertView* alert = shownAlert();
        // An ASSERT failing here only returns from this helper, not from the test, so the test
        // goes on after the failure is recorded.
        ASSERT_NE(alert, nullptr);
        ASSERT_EQ(alert->tag(), tag);
        alert->dismissWithClickedButtonIndex(button, false);
    }
};

} // namespace

TEST_F(MailFlowTest, TheVideoArrivesAsAnAttachmentNamedAndTypedByItsExtensionWithItsSizeInTheBody) {
    SmtpServer server;
    useServer(server.url());
    // A file one byte short of 1 MiB is reported as 1023 kB.
    const std::string odd = net.folder() + "/odd.avi";
    // 1048575 bytes is 1024 × 1024 − 1. Integer division by 1024 gives 1023, not a rounded 1024.
    servicestest::writeFile(odd, std::string(1048575, '\x7f'));
    const struct {
        std::string video, body, name, type;
    } cases[] = {
        {mp4(), "", "Jibberpim.mp4", "video/mp4"},
        {servicestest::videoFolder() + "/take.avi", "", "Jibberpim.avi", "video/x-msvideo"},
        {odd, "Video size: 1023 kB", "Jibberpim.avi", "video/x-msvideo"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.video);
        const std::string bytes = readFile(c.video);
        ASSERT_FALSE(bytes.empty());
        const std::string body =
            c.body.empty() ? "Video size: " + std::to_string(bytes.size() / 1024) + " kB" : c.body;
        auto screen = open(ShareMainView::kShareByEmail, c.video);
        // 0.29 s and then 0.02 s bracket the 0.3 s delay before the composer is shown.
        ui.loop.runFor(0.29);
        EXPECT_EQ(screen->modalViewController(), nullptr) << "the composer comes 0.3 s later";
        ui.loop.runFor(0.02);
        plat::MailComposeViewController* mail = composer(*screen);
        ASSERT_NE(mail, nullptr);
        EXPECT_EQ(mail->modalTransitionStyle(), plat::ModalTransitionStyle::FlipHorizontal);
        sendTo(*mail);

        plat::AlertView* alert = shownAlert();
        ASSERT_NE(alert, nullptr);
        // Tag 9 is the sent-mail alert. It is already on show while the composer is still up.
        EXPECT_EQ(alert->tag(), 9);
        EXPECT_EQ(alert->title(), "Info");
        EXPECT_EQ(alert->message(), "Mail was sent.");
        // Together with sendTo's 0.1 s this makes 0.49 s after the result, so the composer must
        // still be there. The next 0.02 s passes the 0.5 s mark.
        ui.loop.runFor(0.39);
        EXPECT_EQ(composer(*screen), mail) << "the composer stays until 0.5 s after the result";
        ui.loop.runFor(0.02);
        EXPECT_EQ(composer(*screen), nullptr);
        // The share screen itself stays on show while the sent alert is unanswered. The sheet only
        // follows the answer.
        EXPECT_TRUE(onShow(*screen));
        alert->dismissWithClickedButtonIndex(0, false);

        const auto messages = server.messages();
        ASSERT_FALSE(messages.empty());
        // The server keeps every message across the cases, so back() is the one sent in this
        // round. Three are counted at the end.
        const auto parsed = parseMailData(messages.back().data, net.folder());
        EXPECT_EQ(parsed.subject, "Jibberloo video");
        // Trailing CR/LF are cut before comparing. If the body were nothing but line breaks,
        // find_last_not_of gives npos, npos + 1 wraps to 0, and the result is empty.
        EXPECT_EQ(parsed.body.substr(0, parsed.body.find_last_not_of("\r\n") + 1), body);
        ASSERT_EQ(parsed.attachments.size(), 1u);
        EXPECT_EQ(parsed.attachments[0].fileName, c.name);
        EXPECT_EQ(parsed.attachments[0].contentType, c.type);
        // The attachment is compared by SHA-1 of the file's bytes, so its content must arrive
        // unchanged, not only its name and type.
        EXPECT_EQ(parsed.attachments[0].sha1, plat::sha1Hex(bytes));
        // The rating alert (tag 12) follows only the first sent mail. Its first button is recorded
        // as "RateApp rate=no" in the events.
        if (shownAlert()) answer(12); // asked the first time only
        // Once the alerts are answered the screen is no longer on show, and delegate.sheets grows
        // by one per case, three in all.
        EXPECT_FALSE(onShow(*screen));
    }
    EXPECT_EQ(server.messages().size(), 3u);
    EXPECT_EQ(events(), (std::vector<std::string>{"ShareVideoViaEmail", "RateApp rate=no",
                                                  "ShareVideoViaEmail", "ShareVideoViaEmail"}));
    EXPECT_EQ(delegate.sheets, 3);
}

TEST_F(MailFlowTest, TheLinkMailCarriesTheUploadedVideosLinkAndLeavesTheResultPanelOnShow) {
    SmtpServer server;
    // The store's page set, so that "Rate It!" opens it and counts.
    useServer(server.url(), R"(, "store": {"review_host": "store.example", "id": {"phone": "3141"}})");
    const struct {
        int32_t type;
        std::string subject, body;
    } cases[] = {
        {ShareMainView::kShareToYouTube, "My bacteria sing", "https://video.example/watch?v=a1B2"},
        {ShareMainView::kShareToFacebook, "Jibberloo", "https://social.example/video.php?v=77"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        auto screen = open(c.type, mp4());
        // All three values are set in both cases. The subject and body checks therefore show that
        // the link mail picks the ones of its share type: the YouTube title and link, or the fixed
        // "Jibberloo" with the Facebook link.
        screen->setYtTitle("My bacteria sing");
        screen->setYoutubeVideoUrl("https://video.example/watch?v=a1B2");
        screen->setFacebookVideoUrl("https://social.example/video.php?v=77");
        screen->showPanel(screen->uploadYouTubeFinished());
        // Unlike the e-mail share, showSendMail puts the composer up at once, without the 0.3 s
        // delay.
        screen->showSendMail();
        plat::MailComposeViewController* mail = composer(*screen);
        ASSERT_NE(mail, nullptr) << "shown at once";
        sendTo(*mail);
        answer(9);
        // The rating alert appears only in the first case, as the events show.
        if (shownAlert()) answer(12, 1); // "Rate It!" the first time
        ui.loop.runFor(0.5);
        EXPECT_EQ(composer(*screen), nullptr);
        EXPECT_TRUE(onShow(*screen));
        // After the link mail the result panel is still a subview of the screen's view, and no
        // sheet is shown (sheets stays 0).
        EXPECT_EQ(screen->uploadYouTubeFinished()->superview(), screen->view().get());
        // Closes the screen so the next case opens a fresh one.
        root->dismissModalViewController(false);
        const auto parsed = parseMailData(server.messages().back().data, net.folder());
        EXPECT_EQ(parsed.subject, c.subject);
        EXPECT_EQ(parsed.body.substr(0, parsed.body.find_last_not_of("\r\n") + 1), c.body);
        // The link mail carries the URL only, never the video.
        EXPECT_TRUE(parsed.attachments.empty());
    }
    EXPECT_EQ(delegate.sheets, 0);
    EXPECT_EQ(events(),
              (std::vector<std::string>{"ShareVideoViaEmail", "RateApp rate=yes", "ShareVideoViaEmail"}));
}

// A failure gives alert 11 over the composer, which stays with what the user typed however
// the alert is answered: Send then goes to a server that answers, and what follows is a
// sent mail's.
TEST_F(MailFlowTest, AFailureGivesAlert11OverTheComposerWhichKeepsTheMailToSendAgain) {
    // This server refuses at the DATA stage with a 554 reply. The RefusedPort's port is used as a
    // second, unreachable server.
    SmtpServer refusing;
    refusing.answer(SmtpServer::Stage::Data, "554 5.7.1 Looks like spam");
    testnet::RefusedPort nobody;
    const struct {
        std::string url;
        int32_t type;
        // 0.6 and 0.1 put the answer after and before the 0.5 s at which a sent, saved or
        // cancelled result takes the composer away. The composer must stay either way.
        double answerAfter; // seconds after the result
    } cases[] = {
        {refusing.url(), ShareMainView::kShareByEmail, 0.6},
        {"smtp://127.0.0.1:" + std::to_string(nobody.port()), ShareMainView::kShareByEmail, 0.6},
        {refusing.url(), ShareMainView::kShareByEmail, 0.1},
        {refusing.url(), ShareMainView::kShareToYouTube, 0.6}, // the link mail too
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url + " type " + std::to_string(c.type) + " after " + std::to_string(c.answerAfter));
        // Reset for each case, since each case checks that no sheet was shown.
        delegate.sheets = 0;
        useServer(c.url);
        // The e-mail share needs openComposer's wait; a link share shows its composer through
        // showSendMail.
        auto screen = c.type == ShareMainView::kShareByEmail ? openComposer(mp4()) : open(c.type, mp4());
        if (c.type != ShareMainView::kShareByEmail) screen->showSendMail();
        plat::MailComposeViewController* mail = composer(*screen);
        ASSERT_NE(mail, nullptr);
        mail->bodyView()->setText("Typed by hand");
        sendTo(*mail);
        plat::AlertView* alert = shownAlert();
        ASSERT_NE(alert, nullptr);
        EXPECT_EQ(alert->tag(), 11);
        EXPECT_EQ(alert->title(), "Error");
        // rfind with position 0 is a starts-with test. The size check below makes sure some error
        // text follows the prefix.
        EXPECT_EQ(alert->message().rfind("Mail was not sent. Error: ", 0), 0u) << alert->message();
        EXPECT_GT(alert->message().size(), std::string("Mail was not sent. Error: ").size());
        // Only the refusing server gives a known reply. The unreachable port's error text is not
        // fixed, so only the prefix is checked there.
        if (c.url == refusing.url()) {
            EXPECT_NE(alert->message().find("554 5.7.1 Looks like spam"), std::string::npos);
        }
        ui.loop.runFor(c.answerAfter);
        alert->dismissWithClickedButtonIndex(0, false);
        ui.loop.runFor(0.5);
        ASSERT_EQ(composer(*screen), mail) << "the composer stays";
        EXPECT_TRUE(onShow(*screen));
        EXPECT_EQ(delegate.sheets, 0);
        EXPECT_EQ(mail->toField()->text(), "friend@mail.example");
        EXPECT_EQ(mail->bodyView()->text(), "Typed by hand");

        // A fresh server for each case. The settings are changed before the second Send, which
        // then reaches this server.
        SmtpServer answering;
        useServer(answering.url());
        mail->send();
        ui.loop.runFor(0.1);
        answer(9);
        // Only the first case gets the rating alert, since it is asked once per run of the
        // fixture.
        if (shownAlert()) answer(12); // asked the first time only
        ui.loop.runFor(0.5);
        EXPECT_EQ(composer(*screen), nullptr);
        ASSERT_EQ(answering.messages().size(), 1u);
        // The address typed before the failure is the only recipient of the retried mail.
        EXPECT_EQ(answering.messages()[0].recipients, std::vector<std::string>{"friend@mail.example"});
        const auto parsed = parseMailData(answering.messages()[0].data, net.folder());
        EXPECT_EQ(parsed.body.substr(0, parsed.body.find_last_not_of("\r\n") + 1), "Typed by hand");
        root->dismissModalViewController(false);
    }
    // The refusing server rejected every mail at DATA, so it stored none.
    EXPECT_TRUE(refusing.messages().empty());
}

// Cancel while the mail is on its way to a server that never answers: the sending stops
// at once, and the composer goes as a cancelled one does (the video mail back to the sheet),
// with no alert and nothing sent.
TEST_F(MailFlowTest, CancelWhileSendingStopsTheMailAndLeadsWhereACancelledMailDoes) {
    SmtpServer silent;
    // The server accepts the connection but never sends its greeting, so the send hangs until
    // cancelled.
    silent.stallAt(SmtpServer::Stage::Greeting);
    useServer(silent.url());
    auto screen = openComposer(mp4());
    plat::MailComposeViewController* mail = composer(*screen);
    ASSERT_NE(mail, nullptr);
    mail->toField()->setText("friend@mail.example");
    mail->send();
    // A limit against a composer that never connects, not a measurement.
    for (int i = 0; i < 4000 && silent.stalled() == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_EQ(silent.stalled(), 1);
    // Cancel must still be enabled while a mail is on its way.
    ASSERT_TRUE(mail->cancelButton()->isEnabled());
    mail->cancelButton()->sendActions(plat::ControlEvent::TouchUpInside);
    ui.loop.runFor(0.1);
    EXPECT_EQ(shownAlert(), nullptr);
    // At 0.1 s the composer is still up; after another 0.5 s it is gone. This is the same 0.5 s
    // delay as for the other results.
    EXPECT_EQ(composer(*screen), mail) << "dismissed 0.5 s after the result";
    ui.loop.runFor(0.5);
    EXPECT_EQ(composer(*screen), nullptr);
    // A cancelled video mail leads to the sheet, like the cancelled one in the draft test.
    EXPECT_EQ(delegate.sheets, 1);
    EXPECT_FALSE(onShow(*screen));
    EXPECT_TRUE(silent.messages().empty());
    // No "ShareVideoViaEmail" event: the event is logged only for mails that were sent.
    EXPECT_TRUE(events().empty());
}

TEST_F(MailFlowTest, WithoutAMailServerTheVideoMailGivesAlert8ThenTheSheetAndTheLinkMailOnlyAnAlert) {
    // An empty object leaves both mail settings missing, so the message names both and the file.
    configure("{}");
    const std::string kBothMissing =
        kSetBoth + " in the settings file \"" + plat::Settings::shared().path() + "\".";
    auto screen = open(ShareMainView::kShareToYouTube, mp4());
    screen->showSendMail();
    plat::AlertView* alert = shownAlert();
    ASSERT_NE(alert, nullptr);
    // The link mail's alert has tag 0 and no delegate. Answering it leads nowhere, and the screen
    // stays on show without a composer.
    EXPECT_EQ(alert->tag(), 0);
    EXPECT_EQ(alert->message(), kCannotSend + kBothMissing);
    EXPECT_EQ(alert->delegate(), nullptr);
    alert->dismissWithClickedButtonIndex(0, false);
    EXPECT_TRUE(onShow(*screen));
    EXPECT_EQ(screen->modalViewController(), nullptr);
    root->dismissModalViewController(false);

    screen = open(ShareMainView::kShareByEmail, mp4());
    // A full second, well past the 0.3 s delay, shows the composer is never put up without
    // settings.
    ui.loop.runFor(1);
    EXPECT_EQ(screen->modalViewController(), nullptr);
    alert = shownAlert();
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->tag(), 8);
    EXPECT_EQ(alert->title(), "Error");
    EXPECT_EQ(alert->message(), kCannotSend + kBothMissing);
    EXPECT_EQ(delegate.sheets, 0);
    alert->dismissWithClickedButtonIndex(0, false);
    // For the video mail the sheet comes only once alert 8 is answered, not when it is shown.
    EXPECT_EQ(delegate.sheets, 1);
    EXPECT_FALSE(onShow(*screen));
}

TEST_F(MailFlowTest, ASavedMailGivesAlert10AndACancelledOneLeadsBackToTheSheetOnlyForTheVideoMail) {
    SmtpServer server;
    useServer(server.url());
    // Saved: alert 10, the composer gone 0.5 s later, a draft a mail parser reads; answered
    // already, so the sheet follows.
    auto screen = openComposer(servicestest::videoFolder() + "/take.avi");
    // Marks the rating question as already asked, so no tag 12 alert follows the saved alert.
    // answer(10) then leads straight to the sheet.
    screen->userWasAskedToRateApplication(true);
    composer(*screen)->save();
    ui.loop.runFor(0.1);
    ASSERT_NE(shownAlert(), nullptr);
    EXPECT_EQ(shownAlert()->message(), "Mail was saved to drafts folder.");
    ui.loop.runFor(0.5);
    EXPECT_EQ(composer(*screen), nullptr);
    // The draft is read back from Draft.eml in the composer's drafts directory and still carries
    // the video with its renamed file name.
    const auto draft = parseMail(plat::MailComposeViewController::draftsDirectory() + "/Draft.eml");
    ASSERT_EQ(draft.attachments.size(), 1u);
    EXPECT_EQ(draft.attachments[0].fileName, "Jibberpim.avi");
    answer(10);
    EXPECT_EQ(delegate.sheets, 1);
    EXPECT_FALSE(onShow(*screen));

    // Cancelled: no alert; 0.5 s later the video mail goes back to the sheet, the link mail
    // leaves its result panel on show.
    for (const int32_t type : {ShareMainView::kShareByEmail, ShareMainView::kShareToYouTube}) {
        SCOPED_TRACE(type);
        delegate.sheets = 0;
        const bool videoMail = type == ShareMainView::kShareByEmail;
        screen = videoMail ? openComposer(mp4()) : open(type, mp4());
        if (!videoMail) screen->showSendMail();
        ASSERT_NE(composer(*screen), nullptr);
        composer(*screen)->cancel();
        // 0.49 s and then 0.02 s bracket the 0.5 s after the cancel at which the composer leaves.
        ui.loop.runFor(0.49);
        EXPECT_NE(composer(*screen), nullptr);
        EXPECT_EQ(shownAlert(), nullptr);
        ui.loop.runFor(0.02);
        EXPECT_EQ(composer(*screen), nullptr);
        // The sheet follows only the video mail. The link mail leaves its screen on show instead.
        EXPECT_EQ(delegate.sheets, videoMail ? 1 : 0);
        EXPECT_EQ(onShow(*screen), !videoMail);
        root->dismissModalViewController(false);
    }
    // Neither the draft nor a cancelled mail reaches the server.
    EXPECT_TRUE(server.messages().empty());
}

// What the user has to set comes with the alert: every missing or malformed mail setting at
// once, the settings file, and what was wrong with that file when it could not be used
// (by line, never a value of it).
TEST_F(MailFlowTest, TheCannotSendAlertNamesWhatToSetAndWhatIsWrongWithTheSettingsFile) {
    const std::string file = plat::Settings::shared().path();
    const std::string inFile = " in the settings file \"" + file + "\".";
    const struct {
        const char* label;
        std::string settings;
        // Each expected text is appended to kCannotSend, so the whole alert message is compared.
        std::string why; // after kCannotSend
    } cases[] = {
        {"no server", R"({"mail": {"from": "player@home.example"}})",
         "Set \"mail.smtp_url\" (your mail server, smtps://host:port)" + inFile},
        {"a server that is no mail server, and no sender",
         R"({"mail": {"smtp_url": "https://secret.example"}})",
         "\"mail.smtp_url\" is not usable: the mail server's address must start with smtps:// or smtp://. "
         "Set "
         "\"mail.from\" (your address)" +
             inFile},
        {"a sender that is no address", R"({"mail": {"smtp_url": "smtps://127.0.0.1:1", "from": "s3cret"}})",
         "\"mail.from\" is not an e-mail address. Set it" + inFile},
        {"a trailing comma",
         "{\"mail\": {\"smtp_url\": \"smtps://127.0.0.1:1\",\n \"from\": \"s3cret@x\",}}\n",
         kSetBoth + " in the settings file \"" + file +
             "\" (it is not valid JSON at line 2, column 21, so none of its settings are used)."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        configure(c.settings);
        auto screen = open(ShareMainView::kShareByEmail, mp4());
        ui.loop.runFor(1);
        EXPECT_EQ(screen->modalViewController(), nullptr);
        plat::AlertView* alert = shownAlert();
        ASSERT_NE(alert, nullptr);
        EXPECT_EQ(alert->tag(), 8);
        EXPECT_EQ(alert->message(), kCannotSend + c.why);
        // The sender's value "s3cret" appears in two cases. It must never be echoed in the
        // message, whether as a bad address or as part of an unreadable file.
        EXPECT_EQ(alert->message().find("s3cret"), std::string::npos);
        alert->dismissWithClickedButtonIndex(0, false);
        EXPECT_FALSE(onShow(*screen));
    }
}

// With "mail.user" set, the password comes from the keyring: when it has none the user is
// told so on the composer, which stays for a draft, and nothing reaches the server.
TEST_F(MailFlowTest, AMailUserWithoutAPasswordInTheKeyringIsToldSoAndNothingIsSent) {
    SmtpServer server;
    configure(R"({"mail": {"smtp_url": ")" + server.url() +
              R"(", "from": "player@home.example", "user": "ann"}})");
    struct Case {
        const char* label;
        plat::CredentialStore::Lifetime lifetime;
        std::string message;
    };
    const Case cases[] = {
        {"a keyring", plat::CredentialStore::Lifetime::Lasting,
         "The keyring has no password for the mail user \"ann\" of the setting \"mail.user\". Store it there "
         "(service \"mail.smtp\", account \"ann\"), or save the mail as a draft."},
        {"no keyring", plat::CredentialStore::Lifetime::Run,
         "There is no keyring on this desktop (no Secret Service answers), so it has no password for the "
         "mail "
         "user \"ann\" of the setting \"mail.user\". Save the mail as a draft instead."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // An empty in-memory store. Its lifetime picks the message: Lasting stands for a keyring
        // that lacks the password, Run for having no keyring at all.
        auto store = plat::CredentialStore::makeMemory(c.lifetime);
        // The shared store holds only the raw pointer. It is reset to null at the end of the case,
        // before `store` is destroyed.
        plat::CredentialStore::installShared(store.get());
        auto screen = openComposer(mp4());
        plat::MailComposeViewController* mail = composer(*screen);
        ASSERT_NE(mail, nullptr);
        sendTo(*mail);
        ui.loop.runFor(1);
        plat::AlertView* alert = shownAlert();
        ASSERT_NE(alert, nullptr);
        EXPECT_EQ(alert->title(), "No Password");
        EXPECT_EQ(alert->message(), c.message);
        ASSERT_EQ(composer(*screen), mail) << "the mail stays for a draft";
        alert->dismissWithClickedButtonIndex(0, false);
        // Cancelled and given a second so the composer is gone before the screen is closed.
        mail->cancel();
        ui.loop.runFor(1);
        root->dismissModalViewController(false);
        plat::CredentialStore::installShared(nullptr);
    }
    EXPECT_TRUE(server.messages().empty());
    // Not a single connection is made: the missing password is found before the server is
    // contacted.
    EXPECT_EQ(server.connections(), 0);
}
