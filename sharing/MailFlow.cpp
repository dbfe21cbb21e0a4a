/*
 * Builds mail composers with this object as their delegate and shows them over the sharing screen.
 * The e-mail share reads the video file and attaches it as MP4 or AVI, chosen by its extension,
 * with its size in the body; the composer appears after 0.3 s. The link mail fills the subject and
 * body from the YouTube or social-network result and appears at once. The result then brings an
 * alert and, except on failure, a dismissal 0.5 s later. That dismissal returns to the share sheet
 * only when the mail was neither sent nor saved.
 */
#include "sharing/MailFlow.h"

#include "online/ZIZodureduv.h"
#include "platform/foundation/Device.h"
#include "platform/foundation/FileContents.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/Localization.h"
#include "sharing/ShareMainView.h"

namespace {

constexpr char kAttachmentName[] = "Jibberpim";
// Far beyond any take's video; a file larger than this is not attached.
constexpr size_t kLargestAttachedVideo = size_t(512) << 20;

bool hasMp4Extension(const std::string& path) {
    // The dot must come after the last slash, so "dir.v/take" has no extension. The match is
    // case-sensitive, so "TAKE.MP4" is sent as AVI.
    const size_t dot = path.rfind('.');
    const size_t slash = path.rfind('/');
    return dot != std::string::npos && (slash == std::string::npos || dot > slash) &&
           path.substr(dot + 1) == "mp4";
}

// A form sheet on a tablet, the flip on a phone.
void setPresentationStyle(plat::MailComposeViewController& composer) {
    if (plat::Device::isTablet())
        composer.setModalPresentationStyle(plat::ModalPresentationStyle::FormSheet);
    else
        composer.setModalTransitionStyle(plat::ModalTransitionStyle::FlipHorizontal);
}

} // namespace

std::shared_ptr<plat::MailComposeViewController> MailFlow::makeComposer(int cannotSendTag) {
    if (!plat::MailComposeViewController::canSendMail()) {
        // The desktop has no mail account to set up: what to set, and where, follows.
        screen_.showOkAlert(
            plat::localizedString("Error"),
            plat::localizedString("Cannot send email, you do not have configured mail client") + "\n\n" +
                plat::MailComposeViewController::whyMailCannotBeSent(),
            cannotSendTag);
        // Returning nothing after the alert makes both callers stop with no composer shown.
        return nullptr;
    }
    auto composer = plat::MailComposeViewController::create();
    composer->setMailComposeDelegate(this);
    return composer;
}

void MailFlow::showSendMailWithAttachment() {
    auto composer = makeComposer(ShareMainView::kAlertCannotSendMail);
    if (!composer) return;
    composer->setSubject("Jibberloo video");
    // A file that cannot be read, or is over the limit, leaves the mail without a body or
    // attachment, but the composer is still shown.
    if (std::optional<std::string> bytes = plat::contentsOfFile(screen_.videoPath(), kLargestAttachedVideo)) {
        std::string body = plat::localizedString("Video size: %d kB");
        // Only the first %d is replaced, by the size in whole kB: a 1,500,000-byte file gives
        // 1464. A translation without %d is used as it stands.
        if (const size_t at = body.find("%d"); at != std::string::npos)
            body.replace(at, 2, std::to_string(bytes->size() / 1024));
        composer->setMessageBody(body, false);
        const bool mp4 = hasMp4Extension(screen_.videoPath());
        composer->addAttachmentData(std::move(*bytes), mp4 ? "video/mp4" : "video/x-msvideo",
                                    std::string(kAttachmentName) + (mp4 ? ".mp4" : ".avi"));
    }
    setPresentationStyle(*composer);
    // The screen and the composer are captured as shared pointers, so both stay alive until the
    // delayed show runs.
    auto self = std::static_pointer_cast<ShareMainView>(screen_.shared_from_this());
    plat::RunLoop::main().performAfterDelay(&screen_, "showMailFormWithAttachment:", composer.get(), 0.3,
                                            [self, composer] { self->showMailFormWithAttachment(composer); });
}

void MailFlow::showMailFormWithAttachment(const std::shared_ptr<plat::MailComposeViewController>& composer) {
    screen_.presentModalViewController(composer, true);
}

void MailFlow::showSendMail() {
    // No tag: the result panel stays whatever the alert's answer.
    auto composer = makeComposer(0);
    if (!composer) return;
    // Any share type other than YouTube mails the social-network link.
    if (screen_.shareType() == ShareMainView::kShareToYouTube) {
        composer->setSubject(screen_.ytTitle());
        composer->setMessageBody(screen_.youtubeVideoUrl(), false);
    } else {
        composer->setSubject("Jibberloo");
        composer->setMessageBody(screen_.facebookVideoUrl(), false);
    }
    setPresentationStyle(*composer);
    screen_.presentModalViewController(composer, true);
}

void MailFlow::mailComposeController(plat::MailComposeViewController& controller,
                                     plat::MailComposeResult result,
                                     const std::optional<plat::MailComposeError>& error) {
    bool backToSheet = false;
    switch (result) {
    case plat::MailComposeResult::Sent:
        // Only Sent passes kShareVideoViaEmail to ZIZodureduv::event, before its alert.
        ZIZodureduv::event(AnalyticsEvents::kShareVideoViaEmail);
        screen_.showOkAlert(plat::localizedString("Info"), plat::localizedString("Mail was sent."),
                            ShareMainView::kAlertMailSent);
        break;
    case plat::MailComposeResult::Saved:
        screen_.showOkAlert(plat::localizedString("Info"),
                            plat::localizedString("Mail was saved to drafts folder."),
                            ShareMainView::kAlertMailSaved);
        break;
    case plat::MailComposeResult::Failed:
        // The composer stays with what the user typed, to send again, save or cancel.
        screen_.showOkAlert(plat::localizedString("Error"),
                            plat::localizedString("Mail was not sent. Error:") + " " +
                                (error ? error->localizedDescription : std::string()),
                            ShareMainView::kAlertMailFailed);
        return;
    default:
        // Any other result, such as a cancel, is the only case that goes back to the share sheet.
        backToSheet = true;
        break;
    }
    // The composer is kept until the delayed dismissal has run.
    auto self = std::static_pointer_cast<ShareMainView>(screen_.shared_from_this());
    auto composer = std::static_pointer_cast<plat::MailComposeViewController>(controller.shared_from_this());
    // The action name passed with the composer matches the member that the closure runs.
    const char* action = backToSheet ? "sendMailDismissMailDialog:" : "sendMailDismissMailDialogNoSheet:";
    plat::RunLoop::main().performAfterDelay(&screen_, action, composer.get(), 0.5,
                                            [self, composer, backToSheet] {
                                                if (backToSheet)
                                                    self->sendMailDismissMailDialog(*composer);
                                                else
                                                    self->sendMailDismissMailDialogNoSheet(*composer);
                                            });
}

void MailFlow::sendMailDismissMailDialog(plat::MailComposeViewController& controller) {
    controller.dismissModalViewController(false);
    // The sheet reopens only for the e-mail share type and for type 6; for other share types the
    // screen stays as it is.
    if (screen_.shareType() == ShareMainView::kShareByEmail || screen_.shareType() == 6)
        screen_.closeShareMainViewWithActionSheetBackOn();
}

void MailFlow::sendMailDismissMailDialogNoSheet(plat::MailComposeViewController& controller) {
    // Only the composer is dismissed; the screen is left as it is.
    controller.dismissModalViewController(false);
}
