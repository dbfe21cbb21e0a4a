#pragma once
// The mail composer: an in-app sheet to write a mail with an attachment and send it
// through the user's own outgoing mail server, or keep it as a draft.
//
// Gives: the sheet (To, Subject, the body, the attachment's name and size; Cancel, Save
// and Send) prefilled by the caller and editable by the user; canSendMail, true when an
// outgoing server is set up: the settings "mail.smtp_url" (smtps://host:port, or
// smtp://host:port with STARTTLS required), "mail.from" (the sender's address) and
// optionally "mail.user", whose password lives in the credential store under the service
// "mail.smtp" and the user as account, never in a setting. Send hands the message (the
// attachment as a Base64 MIME part) to that server on a worker thread (platform/net's
// MailTransfer); Save writes it as "Draft.eml" ("Draft 2.eml"...) in the folder
// "Drafts" beside the documents folder, never replacing an earlier draft, readable by
// the user only (the file 0600, the folder 0700). The delegate
// hears exactly one result per Send, Save or Cancel on the main thread: sent, saved,
// failed (with the server's reason, or why the draft could not be written) or
// cancelled; the sheet does not dismiss itself, and keeps what the user typed after a
// failure, so that Send can be tried again. While a mail is on its way, Cancel stops it
// at any moment (Save and Send wait), and so does the program's quitting. An address
// that is not one is pointed out in an alert on the sheet, which stays; so is a
// "mail.user" for whom the credential store has no password (nothing is sent then,
// rather than a login without one).
// Leaves out: Cc/Bcc fields, address book look-ups, the platform's question whether to
// keep a draft on Cancel, opening drafts again, an outbox (a mail that fails is not kept
// unless saved), HTML editing (an HTML body is sent as HTML but shown as its text), and
// per-account settings.
#include "platform/foundation/NotificationCenter.h"
#include "platform/services/MailMessage.h"
#include "platform/ui/ViewController.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace plat {

class Button;
class Label;
class MailCancellation;
class TextField;
class TextView;
class MailComposeViewController;

enum class MailComposeResult { Cancelled = 0, Saved = 1, Sent = 2, Failed = 3 };

struct MailComposeError {
    int code = 0; // errno for a draft; 0 for a send
    std::string localizedDescription;
};

class MailComposeViewControllerDelegate {
  public:
    virtual ~MailComposeViewControllerDelegate() = default;
    virtual void mailComposeController(MailComposeViewController&, MailComposeResult,
                                       const std::optional<MailComposeError>& /*error*/) {}
};

class MailComposeViewController : public ViewController {
  public:
    MailComposeViewController();
    ~MailComposeViewController() override;
    static std::shared_ptr<MailComposeViewController> create();

    static bool canSendMail();
    // Why canSendMail() is false, for the user to act on: the settings missing or
    // malformed, named at once, and where to set them (never a value); "" when it is true.
    static std::string whyMailCannotBeSent();
    // "Drafts" beside the documents folder.
    static std::string draftsDirectory();

    MailComposeViewControllerDelegate* mailComposeDelegate() const { return delegate_; }
    void setMailComposeDelegate(MailComposeViewControllerDelegate* delegate) { delegate_ = delegate; }

    void setToRecipients(const std::vector<std::string>& recipients);
    void setSubject(const std::string& subject);
    void setMessageBody(const std::string& body, bool isHTML);
    void addAttachmentData(std::string data, const std::string& mimeType, const std::string& fileName);

    // The sheet's buttons (also for tests and scripted runs). A Send or Save already under
    // way makes the others do nothing until it has ended, but for Cancel during a Send:
    // it stops the sending at once, and the delegate hears one result for the two
    // (cancelled, or sent when the server had already taken the mail).
    void send();
    void save();
    void cancel();

    // The sheet's parts, made with the view.
    TextField* toField() const { return to_.get(); }
    TextField* subjectField() const { return subject_.get(); }
    TextView* bodyView() const { return body_.get(); }
    Label* attachmentLabel() const { return attachment_.get(); }
    Button* sendButton() const { return sendButton_.get(); }
    Button* saveButton() const { return saveButton_.get(); }
    Button* cancelButton() const { return cancelButton_.get(); }

    void loadView() override;

  private:
    class SheetView;
    // The message as the sheet shows it now.
    MailMessage message() const;
    // What the alert says when the store has no password for `user`.
    static std::string noPasswordText(const std::string& user);
    void setBusy(bool busy, const std::string& title);
    void finish(MailComposeResult result, std::optional<MailComposeError> error);

    MailComposeViewControllerDelegate* delegate_ = nullptr;
    std::vector<std::string> recipients_;
    std::string subjectText_;
    std::string bodyText_;
    bool bodyIsHTML_ = false;
    std::vector<MailAttachment> attachments_;
    bool busy_ = false;
    std::shared_ptr<MailCancellation> sending_; // while a Send is under way
    NotificationCenter::Token quitWatch_;       // cancels it when the program quits

    std::shared_ptr<Label> title_;
    std::shared_ptr<TextField> to_;
    std::shared_ptr<TextField> subject_;
    std::shared_ptr<TextView> body_;
    std::shared_ptr<Label> attachment_;
    std::shared_ptr<Button> sendButton_, saveButton_, cancelButton_;
};

} // namespace plat
