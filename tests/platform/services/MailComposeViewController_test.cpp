// The mail composer against an SMTP server on 127.0.0.1, with what arrives read back by
// python3's mail parser; drafts likewise; the sheet drawn into a PNG frame.
#include "platform/services/MailComposeViewController.h"

#include "platform/foundation/JSON.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/Settings.h"
#include "platform/graphics/ImageCodec.h"
#include "platform/security/CredentialStore.h"
#include "platform/security/Digest.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/TextField.h"
#include "platform/ui/TextView.h"
#include "platform/ui/backends/sdl_ttf/SdlTtfText.h"
#include "platform/ui/render/SoftwareRenderer.h"
#include "tests/platform/services/ServicesTestSupport.h"
#include "tests/platform/ui/ScreenFixture.h"
#include "tests/support/net/SmtpServer.h"
#include "tests/support/net/TestServers.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <regex>
#include <thread>

using namespace plat;
using servicestest::ParsedMail;
using servicestest::parseMail;
using servicestest::parseMailData;
using servicestest::quoted;
using servicestest::readFile;
using testnet::SmtpServer;
namespace fs = std::filesystem;

namespace {

// Bytes of every value, as a video's are: a line feed, NULs, high bytes.
std::string videoBytes(size_t size) {
    // A xorshift generator with shifts 13, 17 and 5 fills the buffer from a fixed seed, one low
    // byte per step. The same size therefore always gives the same bytes, so a SHA-1 taken here
    // can be matched against the decoded attachment.
    std::string bytes(size, '\0');
    uint32_t x = 2463534242u;
    for (char& b : bytes) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        b = char(x);
    }
    return bytes;
}

// What the delegate last heard; calls counts every report so a test can require exactly one.
struct Result {
    int calls = 0;
    MailComposeResult result = MailComposeResult::Cancelled;
    std::optional<MailComposeError> error;
};

// Each report overwrites the last one heard and increments the count.
class Recorder : public MailComposeViewControllerDelegate {
  public:
    void mailComposeController(MailComposeViewController&, MailComposeResult result,
                               const std::optional<MailComposeError>& error) override {
        ++heard.calls;
        heard.result = result;
        heard.error = error;
    }
    Result heard;
};

// Waits in real time until `done` holds, for what the server sees of a mail on its way;
// false when it never does (a limit against a client that never comes, not a measurement).
template <typename Done> bool waitUntil(Done done) {
    // A 20-second limit, polled every 5 ms; the final done() call lets a condition that becomes
    // true right at the deadline still count.
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done() && std::chrono::steady_clock::now() < giveUp)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return done();
}

struct MailTest : ::testing::Test {
    // Runs the program loop that the composer reports through.
    testenv::ProgramState state;
    testnet::NetTestScope net;
    // An in-memory credential store, made shared in the constructor, so the SMTP password comes
    // from here and never from the system's store.
    std::unique_ptr<CredentialStore> store = CredentialStore::makeMemory();
    Recorder delegate;

    MailTest() { CredentialStore::installShared(store.get()); }

    void configure(const std::string& json) {
        // Replaces the whole settings file and reloads it, so nothing from an earlier configure
        // survives.
        std::ofstream(Settings::shared().path()) << json;
        Settings::shared().reload();
    }
    void configureServer(const SmtpServer& server, const std::string& user = "jib",
                         const std::string& password = "s3cret pass") {
        // The settings name the server, the user and the sender; the password goes into the
        // credential store under "mail.smtp" instead.
        configure(R"({"mail": {"smtp_url": ")" + server.url() + R"(", "user": ")" + user +
                  R"(", "from": "player@home.example"}})");
        store->set("mail.smtp", user, password);
    }
    std::shared_ptr<MailComposeViewController> composer(const std::string& attachment,
                                                        const std::string& type, const std::string& name) {
        auto mail = MailComposeViewController::create();
        mail->setMailComposeDelegate(&delegate);
        mail->setToRecipients({"friend@mail.example"});
        mail->setSubject("Jibberloo video");
        // Integer division: 1048575 bytes give "1023 kB" and 5000 bytes give "4 kB".
        mail->setMessageBody("Video size: " + std::to_string(attachment.size() / 1024) + " kB", false);
        mail->addAttachmentData(attachment, type, name);
        return mail;
    }
    // Runs the loop until the delegate has heard, which the loop waits for.
    Result finish() {
        state.runFor(0.1);
        return delegate.heard;
    }
};

} // namespace

// A mail can be sent only with an smtp or smtps URL (the scheme in any case) that has a host and
// no credentials in it, plus a sender that contains an @ and no CR or LF.
TEST_F(MailTest, CanSendMailOnlyWithAServerItTalksToAndASender) {
    const struct {
        const char* settings;
        bool canSend;
    } cases[] = {
        {"{}", false},
        {R"({"mail.smtp_url": "smtps://mail.home.example:465"})", false}, // no sender
        {R"({"mail.smtp_url": "smtps://mail.home.example:465", "mail.from": "me@home.example"})", true},
        {R"({"mail.smtp_url": "smtp://mail.home.example:587", "mail.from": "me@home.example"})", true},
        {R"({"mail.smtp_url": "SMTPS://mail.home.example", "mail.from": "me@home.example"})", true},
        {R"({"mail.smtp_url": "http://mail.home.example", "mail.from": "me@home.example"})", false},
        {R"({"mail.smtp_url": "smtps://", "mail.from": "me@home.example"})", false},
        {R"({"mail.smtp_url": "smtps://me:pw@127.0.0.1:2465", "mail.from": "me@home.example"})", false},
        {R"({"mail.smtp_url": "smtps://mail.home.example", "mail.from": "me"})", false},
        {R"({"mail.smtp_url": "smtps://mail.home.example", "mail.from": "me@home.example>\r\nRCPT TO:<x@y.example"})",
         false},
    };
    for (const auto& c : cases) {
        configure(c.settings);
        // The settings text is printed on failure to name the case.
        EXPECT_EQ(MailComposeViewController::canSendMail(), c.canSend) << c.settings;
    }
}

TEST_F(MailTest, ASentMailArrivesWithItsSubjectBodyAndAttachmentOverAnEncryptedLogin) {
    const struct {
        SmtpServer::Security security;
        size_t size;
        const char* type;
        const char* name;
    } cases[] = {
        {SmtpServer::Security::StartTls, 1048575, "video/mp4", "Jibberpim.mp4"},
        {SmtpServer::Security::Implicit, 70001, "video/x-msvideo", "Jibberpim.avi"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SmtpServer server(c.security, "jib", "s3cret pass");
        configureServer(server);
        ASSERT_TRUE(MailComposeViewController::canSendMail());
        // Clears what the previous case's delegate call left.
        delegate.heard = {};
        const std::string video = videoBytes(c.size);
        auto mail = composer(video, c.type, c.name);
        mail->send();
        const Result result = finish();
        ASSERT_EQ(result.calls, 1);
        ASSERT_EQ(result.result, MailComposeResult::Sent)
            << (result.error ? result.error->localizedDescription : "");

        const auto messages = server.messages();
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0].from, "player@home.example");
        EXPECT_EQ(messages[0].recipients, std::vector<std::string>{"friend@mail.example"});
        EXPECT_EQ(messages[0].user, "jib");
        // The login happened only after encryption in both modes.
        EXPECT_TRUE(messages[0].encrypted);
        const ParsedMail parsed = parseMailData(messages[0].data, net.folder());
        EXPECT_EQ(parsed.subject, "Jibberloo video");
        EXPECT_EQ(parsed.to, "friend@mail.example");
        EXPECT_EQ(parsed.body, "Video size: " + std::to_string(c.size / 1024) + " kB");
        ASSERT_EQ(parsed.attachments.size(), 1u);
        EXPECT_EQ(parsed.attachments[0].fileName, c.name);
        EXPECT_EQ(parsed.attachments[0].contentType, c.type);
        // Equal hashes show the transfer encoding carried NULs, line feeds and high bytes through
        // unchanged.
        EXPECT_EQ(parsed.attachments[0].sha1, sha1Hex(video))
            << "the attachment decodes to the video's bytes";
    }
}

TEST_F(MailTest, WhatTheUserTypedIsWhatIsSentAndCannotAddHeaders) {
    SmtpServer server(SmtpServer::Security::StartTls, "jib", "s3cret pass");
    configureServer(server);
    auto mail = composer("x", "video/mp4", "Jibberpim.mp4");
    // Loads the sheet so its fields exist; text typed into them replaces what the setters gave.
    mail->view();
    // A semicolon-separated list becomes two separate envelope recipients.
    mail->toField()->setText("a@one.example; b@two.example");
    // The CR and the LF each become a space, giving "Hello  Bcc: ..." with two spaces and no extra
    // header.
    mail->subjectField()->setText("Hello\r\nBcc: evil@three.example");
    // A line holding only a dot would end SMTP data early unless it is escaped on the wire.
    mail->bodyView()->setText("Line one\n.\nline three");
    mail->send();
    ASSERT_EQ(finish().result, MailComposeResult::Sent);
    const auto messages = server.messages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].recipients, (std::vector<std::string>{"a@one.example", "b@two.example"}));
    const ParsedMail parsed = parseMailData(messages[0].data, net.folder());
    EXPECT_EQ(parsed.subject, "Hello  Bcc: evil@three.example") << "no header of its own";
    EXPECT_EQ(parsed.body, "Line one\n.\nline three") << "a lone dot does not end the message early";
}

TEST_F(MailTest, ARefusingOrFailingServerGivesAFailureWithItsReason) {
    const struct {
        const char* label;
        SmtpServer::Security security;
        std::optional<SmtpServer::Stage> stage;
        std::string reply;
        std::string password;
        std::string reason; // a part of the failure's description
    } cases[] = {
        {"wrong password",
         SmtpServer::Security::StartTls,
         {},
         "",
         "wrong",
         "535 5.7.8 Authentication credentials invalid"},
        {"recipient refused in two lines", SmtpServer::Security::StartTls, SmtpServer::Stage::RcptTo,
         "550-5.1.1 The mailbox does not exist.\r\n550 5.1.1 Please check the address.", "s3cret pass",
         "550 5.1.1 The mailbox does not exist. 5.1.1 Please check the address."},
        {"message refused", SmtpServer::Security::Implicit, SmtpServer::Stage::Data,
         "554 5.7.1 Looks like spam", "s3cret pass", "554 5.7.1 Looks like spam"},
        {"closed at once", SmtpServer::Security::StartTls, SmtpServer::Stage::Greeting,
         "421 4.3.2 Going down", "s3cret pass", "421 4.3.2 Going down"},
        {"no encryption offered",
         SmtpServer::Security::Plain,
         {},
         "",
         "s3cret pass",
         "does not offer an encrypted connection"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        SmtpServer server(c.security, "jib", "s3cret pass");
        // Only cases with a stage get a scripted reply; the wrong-password case relies on the
        // server refusing the login itself.
        if (c.stage) server.answer(*c.stage, c.reply);
        configureServer(server, "jib", c.password);
        delegate.heard = {};
        auto mail = composer("video", "video/mp4", "Jibberpim.mp4");
        mail->send();
        const Result result = finish();
        ASSERT_EQ(result.calls, 1);
        EXPECT_EQ(result.result, MailComposeResult::Failed);
        ASSERT_TRUE(result.error);
        EXPECT_NE(result.error->localizedDescription.find(c.reason), std::string::npos)
            << result.error->localizedDescription;
        // A refused or failed mail leaves nothing kept at the server.
        EXPECT_TRUE(server.messages().empty());
        // After a failure Send is usable again on the same sheet.
        EXPECT_TRUE(mail->sendButton()->isEnabled()) << "the sheet can be used again";
    }

    // Nobody listening at all.
    testnet::RefusedPort nobody;
    // RefusedPort gives a port nobody listens on; only a non-empty description is required, since
    // its wording depends on the system.
    configure(R"({"mail.smtp_url": "smtp://127.0.0.1:)" + std::to_string(nobody.port()) +
              R"(", "mail.from": "player@home.example"})");
    delegate.heard = {};
    auto mail = composer("video", "video/mp4", "Jibberpim.mp4");
    mail->send();
    const Result result = finish();
    EXPECT_EQ(result.result, MailComposeResult::Failed);
    ASSERT_TRUE(result.error);
    EXPECT_FALSE(result.error->localizedDescription.empty());
}

// Cancel stays enabled while a mail is on its way and stops it at once, at any stage: the
// delegate hears one result, cancelled; the server keeps nothing and is left; what the user
// typed stays, and Send works again. A sheet that goes while sending, or the program
// quitting, takes the sending with it.
TEST_F(MailTest, CancelStopsAMailOnItsWayAndTheSheetKeepsItForAnotherSend) {
    // The server holds the connection without answering, once at the greeting and once at the
    // message data.
    for (const SmtpServer::Stage stage : {SmtpServer::Stage::Greeting, SmtpServer::Stage::Data}) {
        SCOPED_TRACE(int(stage));
        SmtpServer silent(SmtpServer::Security::StartTls, "jib", "s3cret pass");
        silent.stallAt(stage);
        configureServer(silent);
        delegate.heard = {};
        auto mail = composer("video", "video/mp4", "Jibberpim.mp4");
        mail->view();
        mail->toField()->setText("other@mail.example");
        mail->bodyView()->setText("Typed by hand");
        mail->send();
        // While the mail is on its way only Cancel stays enabled.
        EXPECT_TRUE(mail->cancelButton()->isEnabled());
        EXPECT_FALSE(mail->sendButton()->isEnabled());
        EXPECT_FALSE(mail->saveButton()->isEnabled());
        // Cancel is pressed only once the server really holds the connection, so the stop happens
        // mid-exchange.
        ASSERT_TRUE(waitUntil([&] { return silent.stalled() == 1; }));
        mail->cancel();
        mail->cancel(); // a second press changes nothing
        const Result result = finish();
        EXPECT_EQ(result.calls, 1);
        EXPECT_EQ(result.result, MailComposeResult::Cancelled);
        EXPECT_FALSE(result.error);
        EXPECT_TRUE(silent.messages().empty());
        // The server observing the client leave proves the connection was closed, not just
        // abandoned.
        EXPECT_TRUE(waitUntil([&] { return silent.leftWhileStalled() == 1; })) << "the connection is closed";
        for (Button* button : {mail->cancelButton(), mail->saveButton(), mail->sendButton()})
            EXPECT_TRUE(button->isEnabled());
        EXPECT_EQ(mail->toField()->text(), "other@mail.example");
        EXPECT_EQ(mail->bodyView()->text(), "Typed by hand");

        // A second, answering server on fresh settings; the same sheet sends what was typed, not
        // what the setters gave.
        SmtpServer answering(SmtpServer::Security::StartTls, "jib", "s3cret pass");
        configureServer(answering);
        mail->send();
        EXPECT_EQ(finish().result, MailComposeResult::Sent);
        ASSERT_EQ(answering.messages().size(), 1u);
        EXPECT_EQ(answering.messages()[0].recipients, std::vector<std::string>{"other@mail.example"});
        EXPECT_EQ(parseMailData(answering.messages()[0].data, net.folder()).body, "Typed by hand");
    }

    // The sheet gone, or the program quitting: the sending goes with it.
    for (const bool quitting : {false, true}) {
        SCOPED_TRACE(quitting ? "quitting" : "the sheet gone");
        // A default-constructed server, stalled at the greeting.
        SmtpServer silent;
        silent.stallAt(SmtpServer::Stage::Greeting);
        configureServer(silent);
        delegate.heard = {};
        auto mail = composer("video", "video/mp4", "Jibberpim.mp4");
        mail->send();
        ASSERT_TRUE(waitUntil([&] { return silent.stalled() == 1; }));
        // Terminating the application still reports once to the delegate; dropping the sheet
        // reports nothing, which the call counts below check.
        if (quitting)
            Application::sharedApplication().terminate();
        else
            mail.reset();
        EXPECT_TRUE(waitUntil([&] { return silent.leftWhileStalled() == 1; })) << "the connection is closed";
        EXPECT_EQ(finish().calls, quitting ? 1 : 0);
    }
}

TEST_F(MailTest, WithoutAServerSendFailsAndCancelOnlySaysSo) {
    // No mail settings at all, so there is no server.
    configure("{}");
    EXPECT_FALSE(MailComposeViewController::canSendMail());
    auto mail = composer("video", "video/mp4", "Jibberpim.mp4");
    mail->send();
    Result result = finish();
    EXPECT_EQ(result.result, MailComposeResult::Failed);
    ASSERT_TRUE(result.error);
    // The description is matched exactly, not by part.
    EXPECT_EQ(result.error->localizedDescription, "No mail server is set.");

    delegate.heard = {};
    // Cancelling a sheet that is not sending reports Cancelled and writes no draft, so the drafts
    // folder is never made.
    mail->cancel();
    result = finish();
    EXPECT_EQ(result.calls, 1);
    EXPECT_EQ(result.result, MailComposeResult::Cancelled);
    EXPECT_FALSE(fs::exists(MailComposeViewController::draftsDirectory()));
}

// Every mail, sent or saved, carries its own Message-ID of RFC 5322's form: an id of
// dot-atoms in angle brackets, on the right the sender's domain or, when the sender has none
// that can stand there, a name that can.
TEST_F(MailTest, EachMailCarriesAWellFormedMessageIdOfItsOwn) {
    // dot-atom-text "@" dot-atom-text in angle brackets (RFC 5322, 3.6.4).
    const std::regex msgId(R"(<[A-Za-z0-9!#$%&'*+/=?^_`{|}~-]+(\.[A-Za-z0-9!#$%&'*+/=?^_`{|}~-]+)*)"
                           R"(@[A-Za-z0-9!#$%&'*+/=?^_`{|}~-]+(\.[A-Za-z0-9!#$%&'*+/=?^_`{|}~-]+)*>)");
    SmtpServer server(SmtpServer::Security::StartTls, "jib", "s3cret pass");
    configureServer(server);
    std::vector<std::string> ids;
    // Two mails with identical content, which must still get different identifiers.
    for (int i = 0; i < 2; ++i) {
        auto mail = composer("same", "video/mp4", "Jibberpim.mp4");
        mail->send();
        ASSERT_EQ(finish().result, MailComposeResult::Sent);
    }
    for (const auto& message : server.messages()) {
        const ParsedMail parsed = parseMailData(message.data, net.folder());
        EXPECT_TRUE(std::regex_match(parsed.messageId, msgId)) << parsed.messageId;
        EXPECT_EQ(parsed.messageIdDefects, 0) << parsed.messageId;
        // With a sender at home.example, the identifier's right side is the sender's domain.
        EXPECT_TRUE(parsed.messageId.ends_with("@home.example>")) << parsed.messageId;
        ids.push_back(parsed.messageId);
    }
    ASSERT_EQ(ids.size(), 2u);
    EXPECT_NE(ids[0], ids[1]) << "two mails of the same content share their identifier";

    // A draft without a usable sender's domain.
    configure(R"({"mail.from": "player@[127.0.0.1]"})");
    auto draftMail = composer("x", "video/mp4", "Jibberpim.mp4");
    draftMail->save();
    ASSERT_EQ(finish().result, MailComposeResult::Saved);
    const ParsedMail draft = parseMail(MailComposeViewController::draftsDirectory() + "/Draft.eml");
    EXPECT_TRUE(std::regex_match(draft.messageId, msgId)) << draft.messageId;
    EXPECT_EQ(draft.messageIdDefects, 0) << draft.messageId;
    EXPECT_TRUE(draft.messageId.ends_with("@jibberloo.invalid>")) << draft.messageId;
    // The draft's identifier repeats neither of the sent mails' ones.
    EXPECT_EQ(std::count(ids.begin(), ids.end(), draft.messageId), 0);
}

TEST_F(MailTest, SaveWritesDraftsAMailParserReadsBackAndNeverReplacesOne) {
    // A sender is enough for saving; no server is needed.
    configure(R"({"mail.from": "player@home.example"})");
    const std::string video = videoBytes(5000);
    auto mail = composer(video, "video/x-msvideo", "Jibberpim.avi");
    mail->save();
    ASSERT_EQ(finish().result, MailComposeResult::Saved);
    mail->view();
    mail->subjectField()->setText("Zweite Gedanken, Grüße aus Köln und überall — ein längerer Betreff");
    // The second save goes to "Draft 2.eml", leaving the first draft as it was.
    mail->save();
    ASSERT_EQ(finish().result, MailComposeResult::Saved);

    const std::string drafts = MailComposeViewController::draftsDirectory();
    // The drafts folder shares its parent with the documents folder.
    EXPECT_EQ(fs::path(drafts).parent_path(), fs::path(Paths::documentsDirectory()).parent_path())
        << "beside the documents folder";
    const ParsedMail first = parseMail(drafts + "/Draft.eml");
    EXPECT_EQ(first.subject, "Jibberloo video");
    EXPECT_EQ(first.from, "player@home.example");
    EXPECT_EQ(first.body, "Video size: 4 kB");
    ASSERT_EQ(first.attachments.size(), 1u);
    EXPECT_EQ(first.attachments[0].fileName, "Jibberpim.avi");
    EXPECT_EQ(first.attachments[0].contentType, "video/x-msvideo");
    EXPECT_EQ(first.attachments[0].sha1, sha1Hex(video));
    EXPECT_EQ(parseMail(drafts + "/Draft 2.eml").subject,
              "Zweite Gedanken, Grüße aus Köln und überall — ein längerer Betreff");

    // A drafts folder that cannot be made: a failure that says why.
    fs::remove_all(drafts);
    servicestest::writeFile(drafts, "in the way");
    mail->save();
    const Result result = finish();
    EXPECT_EQ(result.result, MailComposeResult::Failed);
    ASSERT_TRUE(result.error);
    EXPECT_NE(result.error->localizedDescription.find("is a file, not a folder"), std::string::npos);
}

// Draws the presented sheet with the software renderer, writes the frame as a PNG and checks that
// every part is on screen and shows text.
TEST(MailComposeSheet, TheSheetShowsItsFieldsAttachmentAndButtonsInAFrame) {
    uitest::Screen screen;
    auto mail = MailComposeViewController::create();
    mail->setToRecipients({"friend@mail.example"});
    mail->setSubject("Jibberloo video");
    mail->setMessageBody("Video size: 1023 kB", false);
    // 1048575 bytes are shown as "1023 kB", since 1048575 / 1024 truncates to 1023.
    mail->addAttachmentData(std::string(1048575, 'v'), "video/mp4", "Jibberpim.mp4");
    auto root = std::make_shared<ViewController>();
    screen.window->setRootViewController(root);
    root->presentModalViewController(mail, false);
    // Runs the loop so the modal presentation takes effect before layout.
    screen.loop.runFor(1.0);
    Application::sharedApplication().layoutIfNeeded();

    EXPECT_EQ(mail->attachmentLabel()->text(), "Jibberpim.mp4 (1023 kB)");
    SoftwareRenderer renderer(sdl_ttf::makeTextRasterizer());
    const Image frame = renderer.renderImage(*screen.window);
    const std::string png = testenv::makeScratchDir("sheet") + "/sheet.png";
    writePngFile(frame, png);
    ASSERT_TRUE(decodeImageFile(png)) << "the frame is a PNG";

    // Every part lies inside the screen and carries dark ink (its text) on its light ground.
    const std::vector<std::pair<const char*, View*>> parts = {
        {"to", mail->toField()},         {"subject", mail->subjectField()},
        {"body", mail->bodyView()},      {"attachment", mail->attachmentLabel()},
        {"send", mail->sendButton()},    {"save", mail->saveButton()},
        {"cancel", mail->cancelButton()}};
    for (const auto& [name, view] : parts) {
        // A null target converts the view's bounds into window coordinates, the frame's pixel
        // space.
        const Rect r = view->convertRectTo(view->bounds(), nullptr);
        ASSERT_GE(r.minX(), 0) << name;
        // The bounds checks take the screen as 320 by 480.
        ASSERT_LE(r.maxX(), 320) << name;
        ASSERT_LE(r.maxY(), 480) << name;
        int ink = 0;
        // A 2-pixel inset keeps borders out of the ink count.
        for (int y = int(r.minY()) + 2; y < int(r.maxY()) - 2; ++y)
            for (int x = int(r.minX()) + 2; x < int(r.maxX()) - 2; ++x) {
                const Rgba p = frame.rgba(x, y);
                // A pixel counts as ink when its channels sum below 420, meaning an average under
                // 140.
                if (p.r + p.g + p.b < 3 * 140) ++ink;
            }
        EXPECT_GT(ink, 15) << name << " shows its text";
    }
}

TEST(MailComposeSheet, AnAddressThatIsNotOneIsPointedOutAndTheSheetStays) {
    uitest::Screen screen;
    Recorder delegate;
    auto mail = MailComposeViewController::create();
    mail->setMailComposeDelegate(&delegate);
    mail->setSubject("Jibberloo video");
    auto root = std::make_shared<ViewController>();
    screen.window->setRootViewController(root);
    root->presentModalViewController(mail, false);

    // Each of the three must be refused: an empty field, a second entry with no domain, and a
    // CR/LF attempt to inject an SMTP command.
    for (const std::string typed : {"", "friend@mail.example, friend", "friend@mail.example>\r\nDATA"}) {
        mail->toField()->setText(typed);
        mail->send();
        screen.loop.runFor(0.5);
        // A refused address never reaches the delegate.
        EXPECT_EQ(delegate.heard.calls, 0) << typed;
        AlertView* shown = nullptr;
        // The alert is found among the window's visible subviews.
        for (const auto& view : screen.window->subviews())
            if (auto* alert = dynamic_cast<AlertView*>(view.get()); alert != nullptr && alert->isVisible())
                shown = alert;
        ASSERT_NE(shown, nullptr) << typed;
        shown->dismissWithClickedButtonIndex(0, false);
        // The sheet stays presented after the alert is dismissed.
        EXPECT_EQ(root->modalViewController(), mail.get());
        EXPECT_EQ(mail->subjectField()->text(), "Jibberloo video") << "what was typed is kept";
    }
}

// A draft holds the user's mail: readable by the user only, in a folder only the user can
// enter, whatever the umask; a folder an older version made open to others is narrowed.
TEST_F(MailTest, DraftsAreTheUsersOnlyWhateverTheUmask) {
    configure(R"({"mail.from": "player@home.example"})");
    const std::string drafts = MailComposeViewController::draftsDirectory();
    // Keeps the permission bits together with setuid, setgid and sticky, so any stray special bit
    // also fails the comparison.
    const auto modeOf = [](const std::string& path) {
        struct stat info {};
        EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
        return info.st_mode & 07777;
    };
    // With umask 0, modes of 0700 and 0600 can come only from the code setting them.
    const mode_t before = ::umask(0);
    auto mail = composer(videoBytes(100), "video/mp4", "Jibberpim.mp4");
    mail->save();
    ASSERT_EQ(finish().result, MailComposeResult::Saved);
    EXPECT_EQ(modeOf(drafts), 0700u);
    EXPECT_EQ(modeOf(drafts + "/Draft.eml"), 0600u);

    ::chmod(drafts.c_str(), 0755);
    ::umask(022);
    mail->save();
    ASSERT_EQ(finish().result, MailComposeResult::Saved);
    // A folder opened up to 0755 is narrowed back to 0700 by the next save, and the new draft is
    // still 0600 under umask 022.
    EXPECT_EQ(modeOf(drafts), 0700u);
    EXPECT_EQ(modeOf(drafts + "/Draft 2.eml"), 0600u);
    ::umask(before);
}
