/*
 * Builds and runs the mail composer sheet. Until loadView makes the controls, what the caller sets
 * (recipients, subject, body, attachments) is kept in fields; loadView then copies it into the
 * controls, and from then on the message is read back from them. Send and Save build a
 * MailMessage, mark the controller busy, and hand the slow part (the transfer, or writing the
 * draft file) to runInBackground. Its completion runs on the main loop, holds only a weak
 * reference, and calls finish, which clears the busy state and tells the delegate. sending_ and
 * quitWatch_ are set only while a Send is under way, and Cancel uses sending_ to stop the transfer
 * instead of finishing at once.
 */
#include "platform/services/MailComposeViewController.h"

#include "platform/foundation/Clock.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/Settings.h"
#include "platform/net/MailTransfer.h"
#include "platform/security/CredentialStore.h"
#include "platform/services/BackgroundWork.h"
#include "platform/services/NewFile.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/Localization.h"
#include "platform/ui/Notifications.h"
#include "platform/ui/TextField.h"
#include "platform/ui/TextView.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <unistd.h>

namespace plat {

namespace {

constexpr const char* kServerSetting = "mail.smtp_url";
constexpr const char* kUserSetting = "mail.user";
constexpr const char* kFromSetting = "mail.from";
constexpr const char* kPasswordService = "mail.smtp";

constexpr double kBarHeight = 44;
constexpr double kRowHeight = 36;
constexpr double kMargin = 8;
constexpr double kLabelWidth = 64;

// An absent setting reads as "", which canSendMail and whyMailCannotBeSent treat the same as not
// set.
std::string setting(const char* key) {
    return Settings::shared().string(key).value_or("");
}

// Whole kilobytes are truncated and megabytes get one decimal: 1536 bytes gives "1 kB" and 1572864
// gives "1.5 MB".
std::string sizeText(size_t bytes) {
    char text[32];
    if (bytes < 1024)
        std::snprintf(text, sizeof text, "%zu bytes", bytes);
    else if (bytes < 1024 * 1024)
        std::snprintf(text, sizeof text, "%zu kB", bytes / 1024);
    else
        std::snprintf(text, sizeof text, "%.1f MB", double(bytes) / (1024.0 * 1024.0));
    return text;
}

// "a@b.example, c@d.example; e@f.example" as its addresses.
std::vector<std::string> addressesIn(const std::string& field) {
    std::vector<std::string> addresses;
    std::string current;
    auto flush = [&] {
        size_t start = 0, end = current.size();
        while (start < end && std::isspace(static_cast<unsigned char>(current[start])))
            ++start;
        while (end > start && std::isspace(static_cast<unsigned char>(current[end - 1])))
            --end;
        if (end > start) addresses.push_back(current.substr(start, end - start));
        current.clear();
    };
    for (char c : field) {
        if (c == ',' || c == ';')
            flush();
        else
            current += c;
    }
    // The last piece has no separator after it, so it is flushed here.
    flush();
    return addresses;
}

// Makes a transfer reason read as a sentence: the first letter is upper-cased and a full stop is
// added unless one ends it. An empty reason becomes ".".
std::string capitalised(std::string text) {
    if (!text.empty()) text[0] = char(std::toupper(static_cast<unsigned char>(text[0])));
    if (!text.empty() && text.back() != '.') text += '.';
    return text;
}

std::shared_ptr<Label> makeRowLabel(const std::string& text) {
    auto label = std::make_shared<Label>();
    label->setText(text);
    label->setFont(Font::systemFont(15));
    label->setTextColor(Color::gray(0.45));
    return label;
}

std::shared_ptr<Button> makeBarButton(const std::string& title) {
    auto button = Button::buttonWithType(ButtonType::RoundedRect);
    button->setTitle(title);
    button->setTitleColor(Color::rgba(0.2, 0.35, 0.65));
    button->setTitleColor(Color::gray(0.6), ControlState::Disabled);
    return button;
}

} // namespace

// The sheet's root view: lays its parts out for whatever size it is given.
class MailComposeViewController::SheetView : public View {
  public:
    // Layout reads the owner's controls directly, so it needs loadView to have created every one
    // of them.
    explicit SheetView(MailComposeViewController& owner) : owner_(owner) {}

    void layoutSubviews() override {
        const double width = bounds().width(), height = bounds().height();
        bar_->setFrame(Rect(0, 0, width, kBarHeight));
        // Cancel sits on the left, Send against the right margin, and Save one button and a gap to
        // Send's left. At width 320, Send starts at x=258 and Save at 200.
        constexpr double kCancelWidth = 66, kButtonWidth = 54, kGap = 4;
        owner_.cancelButton_->setFrame(Rect(kMargin, 7, kCancelWidth, 30));
        owner_.sendButton_->setFrame(Rect(width - kMargin - kButtonWidth, 7, kButtonWidth, 30));
        owner_.saveButton_->setFrame(Rect(width - kMargin - 2 * kButtonWidth - kGap, 7, kButtonWidth, 30));
        const double titleX = kMargin + kCancelWidth + kGap;
        // The title fills the space between Cancel and Save. At width 320 it starts at x=78 with
        // width 118, ending 4 points before Save; on a very narrow sheet the width is clamped to
        // 0.
        owner_.title_->setFrame(
            Rect(titleX, 7, std::max(0.0, width - titleX - kMargin - 2 * kButtonWidth - 2 * kGap), 30));
        double y = kBarHeight + 4;
        // The To and Subject rows share one layout. The casts give both pairs the type
        // pair<Label*, View*>, so the braced list can deduce one element type.
        for (auto& [label, field] :
             {std::pair{toLabel_.get(), static_cast<View*>(owner_.to_.get())},
              std::pair{subjectLabel_.get(), static_cast<View*>(owner_.subject_.get())}}) {
            label->setFrame(Rect(kMargin, y + 4, kLabelWidth, kRowHeight - 8));
            field->setFrame(
                Rect(kMargin + kLabelWidth, y + 3, width - 2 * kMargin - kLabelWidth, kRowHeight - 6));
            y += kRowHeight;
        }
        // The attachment row takes space only once an attachment has been added; otherwise it is
        // hidden and the body moves up a row.
        const bool attached = !owner_.attachment_->text().empty();
        owner_.attachment_->setHidden(!attached);
        if (attached) {
            owner_.attachment_->setFrame(Rect(kMargin, y + 4, width - 2 * kMargin, kRowHeight - 8));
            y += kRowHeight;
        }
        // The body takes what is left. At 320×480 with no attachment, y is 120, so the body starts
        // at 124 with height 480-120-4-8 = 348.
        owner_.body_->setFrame(
            Rect(kMargin, y + 4, width - 2 * kMargin, std::max(0.0, height - y - 4 - kMargin)));
    }

    std::shared_ptr<View> bar_;
    std::shared_ptr<Label> toLabel_, subjectLabel_;

  private:
    MailComposeViewController& owner_;
};

MailComposeViewController::MailComposeViewController() = default;

MailComposeViewController::~MailComposeViewController() {
    // A sheet that goes while its mail is on its way takes the sending with it.
    if (sending_) sending_->cancel();
}

std::shared_ptr<MailComposeViewController> MailComposeViewController::create() {
    return std::make_shared<MailComposeViewController>();
}

// Only the settings are checked here; whether a needed password exists is found out at Send.
bool MailComposeViewController::canSendMail() {
    return mailServerRefusal(setting(kServerSetting)).empty() && isMailAddress(setting(kFromSetting));
}

// The result lists faults first (settings that are set but rejected), then missing settings. At
// most two settings are missing, which is why missing[0] and missing[1] cover every case.
std::string MailComposeViewController::whyMailCannotBeSent() {
    if (canSendMail()) return "";
    // Kept short: it shows in an alert, after the platform's own words.
    std::vector<std::string> missing, faults;
    const std::string server = setting(kServerSetting), from = setting(kFromSetting);
    if (server.empty())
        missing.push_back(std::string("\"") + kServerSetting + "\" (your mail server, smtps://host:port)");
    else if (const std::string refusal = mailServerRefusal(server); !refusal.empty())
        faults.push_back(std::string("\"") + kServerSetting + "\" is not usable: " + refusal + ".");
    if (from.empty())
        missing.push_back(std::string("\"") + kFromSetting + "\" (your address)");
    else if (!isMailAddress(from))
        faults.push_back(std::string("\"") + kFromSetting + "\" is not an e-mail address.");
    std::string why;
    for (const std::string& fault : faults)
        why += (why.empty() ? "" : " ") + fault;
    // With nothing missing, only faults remain, and the settings' own text for their count is
    // appended.
    if (missing.empty()) return why + Settings::shared().whereToAdd(faults.size());
    return (why.empty() ? "" : why + " ") + "Set " + missing[0] +
           (missing.size() > 1 ? " and " + missing[1] : "") + " in " + Settings::shared().fileForMessages() +
           ".";
}

std::string MailComposeViewController::noPasswordText(const std::string& user) {
    // Without a store that persists, the user cannot store a password, so the text offers only the
    // draft.
    if (!CredentialStore::shared().persists())
        return "There is no keyring on this desktop (no Secret Service answers), so it has no password for "
               "the "
               "mail user \"" +
               user + "\" of the setting \"" + kUserSetting + "\". Save the mail as a draft instead.";
    return "The keyring has no password for the mail user \"" + user + "\" of the setting \"" + kUserSetting +
           "\". Store it there (service \"" + kPasswordService + "\", account \"" + user +
           "\"), or save the mail as a draft.";
}

// Drafts is a sibling of the user defaults file, inside the same folder.
std::string MailComposeViewController::draftsDirectory() {
    return std::filesystem::path(Paths::userDefaultsFile()).parent_path().append("Drafts").string();
}

// The list is always kept. Once the view exists, the To field is rewritten too, joined with ", ",
// which addressesIn splits back apart.
void MailComposeViewController::setToRecipients(const std::vector<std::string>& recipients) {
    recipients_ = recipients;
    if (to_) {
        std::string joined;
        for (const std::string& r : recipients_)
            joined += (joined.empty() ? "" : ", ") + r;
        to_->setText(joined);
    }
}

void MailComposeViewController::setSubject(const std::string& subject) {
    subjectText_ = subject;
    if (subject_) subject_->setText(subject);
}

// isHTML only sets the message's content type; the text view shows the raw text either way.
void MailComposeViewController::setMessageBody(const std::string& body, bool isHTML) {
    bodyText_ = body;
    bodyIsHTML_ = isHTML;
    if (body_) body_->setText(body);
}

// attachments_ holds every attachment added, and the label lists them all with their sizes. Layout
// is requested because the row may have just appeared.
void MailComposeViewController::addAttachmentData(std::string data, const std::string& mimeType,
                                                  const std::string& fileName) {
    attachments_.push_back({std::move(data), mimeType, fileName});
    if (attachment_) {
        std::string shown;
        for (const MailAttachment& a : attachments_)
            shown += (shown.empty() ? "" : ", ") + a.fileName + " (" + sizeText(a.data.size()) + ")";
        attachment_->setText(shown);
        if (View* root = viewIfLoaded()) root->setNeedsLayout();
    }
}

// The order matters: the controls must exist and be added to the sheet, and setView must run,
// before the setters below write into them.
void MailComposeViewController::loadView() {
    auto sheet = std::make_shared<SheetView>(*this);
    sheet->setFrame(Rect(0, 0, 320, 480));
    sheet->setBackgroundColor(Color::white());

    sheet->bar_ = std::make_shared<View>();
    sheet->bar_->setBackgroundColor(Color::rgba(0.82, 0.85, 0.89));
    title_ = std::make_shared<Label>();
    title_->setText(localizedString("New Message"));
    title_->setFont(Font::boldSystemFont(14));
    title_->setTextAlignment(TextAlignment::Center);
    cancelButton_ = makeBarButton(localizedString("Cancel"));
    saveButton_ = makeBarButton(localizedString("Save"));
    sendButton_ = makeBarButton(localizedString("Send"));
    // The buttons call the same send, save and cancel methods that tests call.
    cancelButton_->addAction(ControlEvent::TouchUpInside, [this] { cancel(); });
    saveButton_->addAction(ControlEvent::TouchUpInside, [this] { save(); });
    sendButton_->addAction(ControlEvent::TouchUpInside, [this] { send(); });

    sheet->toLabel_ = makeRowLabel(localizedString("To:"));
    sheet->subjectLabel_ = makeRowLabel(localizedString("Subject:"));
    to_ = std::make_shared<TextField>();
    subject_ = std::make_shared<TextField>();
    for (TextField* field : {to_.get(), subject_.get()}) {
        field->setBorderStyle(TextBorderStyle::Line);
        field->setFont(Font::systemFont(15));
    }
    attachment_ = std::make_shared<Label>();
    attachment_->setFont(Font::systemFont(14));
    attachment_->setTextColor(Color::gray(0.3));
    body_ = std::make_shared<TextView>();
    body_->setEditable(true);
    body_->setFont(Font::systemFont(15));

    for (const std::shared_ptr<View>& part : std::initializer_list<std::shared_ptr<View>>{
             sheet->bar_, title_, cancelButton_, saveButton_, sendButton_, sheet->toLabel_, to_,
             sheet->subjectLabel_, subject_, attachment_, body_})
        sheet->addSubview(part);
    setView(sheet);

    // What the caller set before the view existed.
    setToRecipients(recipients_);
    setSubject(subjectText_);
    setMessageBody(bodyText_, bodyIsHTML_);
    // attachments_ is emptied first because addAttachmentData appends. Replaying into the same
    // vector would double each attachment while iterating a growing vector.
    std::vector<MailAttachment> attached;
    attached.swap(attachments_);
    for (MailAttachment& a : attached)
        addAttachmentData(std::move(a.data), a.mimeType, a.fileName);
    sheet->setNeedsLayout();
    sheet->layoutIfNeeded();
}

// Once the view exists, the message takes the user's edits from the controls; before that, it
// takes the caller's values. The sender is read from settings at each call, and each call gets a
// fresh date and a Message-ID that differs from the last one.
MailMessage MailComposeViewController::message() const {
    MailMessage message;
    message.from = setting(kFromSetting);
    message.to = to_ ? addressesIn(to_->text()) : recipients_;
    message.subject = subject_ ? subject_->text() : subjectText_;
    message.body = body_ ? body_->text() : bodyText_;
    message.bodyIsHTML = bodyIsHTML_;
    message.attachments = attachments_;
    message.date = now();
    message.messageId = message.newMessageId();
    return message;
}

// view() makes sure loadView has run, so the title and buttons exist even if Send or Save comes
// before the sheet is shown.
void MailComposeViewController::setBusy(bool busy, const std::string& title) {
    busy_ = busy;
    view();
    title_->setText(title);
    for (Button* button : {sendButton_.get(), saveButton_.get()})
        button->setEnabled(!busy);
    // A mail on its way can be stopped; a draft is written in a moment.
    cancelButton_->setEnabled(!busy || sending_ != nullptr);
}

// sending_ and the quit observer are dropped before the delegate hears the result, so a delegate
// that sends again starts from a clear state.
void MailComposeViewController::finish(MailComposeResult result, std::optional<MailComposeError> error) {
    sending_.reset();
    quitWatch_.reset();
    setBusy(false, localizedString("New Message"));
    if (delegate_ != nullptr) delegate_->mailComposeController(*this, result, error);
}

// The checks run in order: every address valid, at least one recipient, and a password when a user
// is set. A failed check shows an alert and returns with nothing changed, so the sheet stays
// editable.
void MailComposeViewController::send() {
    if (busy_) return;
    view();
    const MailMessage mail = message();
    for (const std::string& address : mail.to) {
        if (isMailAddress(address)) continue;
        AlertView::create(localizedString("Invalid Address"),
                          "\"" + address + "\" " + localizedString("is not a valid e-mail address."), nullptr,
                          localizedString("OK"))
            ->show();
        return;
    }
    if (mail.to.empty()) {
        AlertView::create(localizedString("No Recipient"), localizedString("Please enter an e-mail address."),
                          nullptr, localizedString("OK"))
            ->show();
        return;
    }
    // The password starts empty and is filled only when a user is set.
    MailServer server{setting(kServerSetting), setting(kUserSetting), ""};
    if (!server.user.empty()) {
        // A login without its password would only earn the server's refusal.
        std::optional<std::string> password = CredentialStore::shared().get(kPasswordService, server.user);
        if (!password) {
            AlertView::create(localizedString("No Password"), noPasswordText(server.user), nullptr,
                              localizedString("OK"))
                ->show();
            return;
        }
        server.password = std::move(*password);
    }
    MailEnvelope envelope{mail.from, mail.to};
    // sending_ is set before setBusy, so setBusy leaves Cancel enabled for the whole send.
    sending_ = std::make_shared<MailCancellation>();
    // A program that quits does not wait for the server first.
    quitWatch_ = NotificationCenter::defaultCenter().addObserver(
        kApplicationWillTerminateNotification,
        [cancellation = sending_](const Notification&) { cancellation->cancel(); });
    setBusy(true, localizedString("Sending..."));
    // The worker writes the result into a shared object and done reads it. runInBackground posts
    // done only after the work has run.
    auto outcome = std::make_shared<MailTransferResult>();
    // If the sheet is gone by the time done runs, done does nothing; the destructor has already
    // cancelled the transfer.
    std::weak_ptr<ViewController> self = weak_from_this();
    runInBackground(
        [outcome, cancellation = sending_, server = std::move(server), envelope = std::move(envelope),
         text = mail.mimeText()] { *outcome = sendMail(server, envelope, text, cancellation.get()); },
        [outcome, self] {
            auto alive = std::static_pointer_cast<MailComposeViewController>(self.lock());
            if (!alive) return;
            // Sent is checked before cancelled, so a mail the server took despite a late Cancel is
            // reported as Sent.
            if (outcome->sent)
                alive->finish(MailComposeResult::Sent, std::nullopt);
            else if (outcome->cancelled)
                alive->finish(MailComposeResult::Cancelled, std::nullopt);
            else
                alive->finish(MailComposeResult::Failed, MailComposeError{0, capitalised(outcome->reason)});
        });
}

// Save leaves sending_ unset, so Cancel stays disabled while the draft is written and a Save
// cannot be stopped.
void MailComposeViewController::save() {
    if (busy_) return;
    view();
    setBusy(true, localizedString("Saving..."));
    auto outcome = std::make_shared<NewFileResult>();
    std::weak_ptr<ViewController> self = weak_from_this();
    runInBackground(
        [outcome, text = message().mimeText()] {
            *outcome =
                writeNewFile(draftsDirectory(), "Draft", ".eml", NewFileAccess::OwnerOnly, [&text](int fd) {
                    // Partial writes continue from where they stopped, and a write interrupted by
                    // a signal (EINTR) is retried. Any other failure returns its errno; success
                    // returns 0.
                    for (size_t written = 0; written < text.size();) {
                        const ssize_t n = ::write(fd, text.data() + written, text.size() - written);
                        if (n < 0 && errno == EINTR) continue;
                        if (n < 0) return errno;
                        written += size_t(n);
                    }
                    return 0;
                });
        },
        [outcome, self] {
            auto alive = std::static_pointer_cast<MailComposeViewController>(self.lock());
            if (!alive) return;
            // An empty path means the draft was not written; writeNewFile's error number and
            // description then go to the delegate.
            if (!outcome->path.empty())
                alive->finish(MailComposeResult::Saved, std::nullopt);
            else
                alive->finish(MailComposeResult::Failed,
                              MailComposeError{outcome->error, outcome->description});
        });
}

// During a send, Cancel only asks the transfer to stop and disables itself so it cannot be pressed
// twice; the result arrives later through done and finish. During a Save it does nothing;
// otherwise it reports Cancelled at once.
void MailComposeViewController::cancel() {
    if (sending_) {
        // The sending's end reports the result: cancelled, or sent when the server had
        // already taken the mail.
        sending_->cancel();
        cancelButton_->setEnabled(false);
        title_->setText(localizedString("Cancelling..."));
        return;
    }
    if (busy_) return;
    finish(MailComposeResult::Cancelled, std::nullopt);
}

} // namespace plat
