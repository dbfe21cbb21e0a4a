#pragma once
// The sharing screen's mail: the e-mail share of the take's video as an attachment (share
// type 3), the link mail of the result panels, and what follows either mail (alerts 9
// and 10 and the composer dismissed 0.5 s later; a failure's alert 11 over the composer,
// which stays for another try). This is the composers' delegate.
//
// Threads: main thread.
#include "platform/services/MailComposeViewController.h"

#include <memory>
#include <optional>

class ShareMainView;

class MailFlow final : public plat::MailComposeViewControllerDelegate {
  public:
    explicit MailFlow(ShareMainView& screen) : screen_(screen) {}
    MailFlow(const MailFlow&) = delete;
    MailFlow& operator=(const MailFlow&) = delete;

    // The e-mail share: the video as an attachment, the composer shown 0.3 s later (alert
    // 8 when no mail can be sent).
    void showSendMailWithAttachment();
    void showMailFormWithAttachment(const std::shared_ptr<plat::MailComposeViewController>& composer);
    // The result panels' "Send via email": the uploaded video's link, the composer shown
    // at once (an alert without a tag when no mail can be sent).
    void showSendMail();
    // Both mails' results.
    void mailComposeController(plat::MailComposeViewController& controller, plat::MailComposeResult result,
                               const std::optional<plat::MailComposeError>& error) override;
    // Dismiss the composer without animation; the first then goes back to the share sheet
    // for the e-mail share.
    void sendMailDismissMailDialog(plat::MailComposeViewController& controller);
    void sendMailDismissMailDialogNoSheet(plat::MailComposeViewController& controller);

  private:
    // A composer with this as its delegate; nothing, after an alert of that tag, when no
    // mail can be sent.
    std::shared_ptr<plat::MailComposeViewController> makeComposer(int cannotSendTag);

    ShareMainView& screen_;
};
