/*
 * The upload form is loaded from an interface file. It checks its fields, saves the typed
 * credentials and hands over to its delegate. registerClass lets the interface loader make the
 * form by name. bindInterface then wires outlets and actions, awakeFromInterface reads the stored
 * credentials, and setParams copies them into the fields at each showing. The begin- and
 * end-editing callbacks drive setViewMovedUp, which slides the screen's root view while the title
 * or description is edited.
 */
#include "sharing/VideoSite/YouTubeUpload.h"

#include "platform/foundation/Device.h"
#include "platform/ui/Application.h"
#include "platform/ui/Localization.h"
#include "platform/ui/ViewAnimation.h"

#include <string_view>

namespace {

// Blanks and tabs alone count as nothing typed.
bool isBlank(std::string_view text) {
    // An empty text is blank too, but a newline is not.
    return text.find_first_not_of(" \t") == std::string_view::npos;
}

} // namespace

void YouTubeUpload::registerClass() {
    // The static local's initializer runs once, even across threads, so repeated calls register
    // only once.
    static const bool registered = [] {
        plat::InterfaceLoader::registerViewClass("YouTubeUpload",
                                                 [] { return std::make_shared<YouTubeUpload>(); });
        return true;
    }();
    (void)registered;
}

void YouTubeUpload::bindInterface(plat::InterfaceBindings& bindings) {
    bindings.outlet("hideKeyboardButton", &hideKeyboardButton);
    bindings.outlet("usernameView", &usernameView);
    bindings.outlet("passwordView", &passwordView);
    bindings.outlet("titleView", &titleView);
    bindings.outlet("descriptionView", &descriptionView);
    bindings.outlet("progressLabel", &progressLabel);
    bindings.outlet("labelUsername", &labelUsername);
    bindings.outlet("labelPassword", &labelPassword);
    bindings.outlet("labelTitle", &labelTitle);
    bindings.outlet("labelDescription", &labelDescription);
    bindings.outlet("shareButton", &shareButton);
    bindings.outlet("closeButton", &closeButton);
    bindings.action("shareVideo", [this] { shareVideo(); });
    bindings.action("closeKeyboardVideo", [this] { closeKeyboardVideo(); });
    // The name with the colon is the action that receives its sender, and only that control gives
    // up the keyboard.
    bindings.action("closeKeyboardVideo:", [this](plat::Control& sender) { closeKeyboardVideo(sender); });
}

void YouTubeUpload::awakeFromInterface() {
    // The description view's delegate is set in setParams instead.
    for (const auto& field : {usernameView, passwordView, titleView})
        field->setDelegate(this);
    credentials = UserCredentials::load();
}

void YouTubeUpload::setParams(const std::shared_ptr<plat::View>& slidView) {
    shareButton->setHidden(false);
    closeButton->setHidden(false);
    usernameView->setText(credentials.username);
    passwordView->setText(credentials.password);
    progressLabel->setText("");
    view = slidView;
    descriptionView->setDelegate(this);
}

void YouTubeUpload::shareVideo() {
    closeKeyboardVideo();
    const char* missing = nullptr;
    // Only the first empty field is reported, checked in the order name, password, title.
    if (isBlank(usernameView->text()))
        missing = "You have to enter your YouTube username";
    else if (isBlank(passwordView->text()))
        missing = "You have to enter your YouTube password";
    else if (isBlank(titleView->text()))
        missing = "Enter video title";
    if (missing) {
        plat::AlertView::create(plat::localizedString("Warning"), plat::localizedString(missing), this,
                                plat::localizedString("OK"))
            ->show();
        // The delegate hears of the warning even though no upload started, and the form keeps what
        // was typed.
        if (delegate) delegate->closeUploadToYouTubeOnErrorView();
        return;
    }
    credentials.username = usernameView->text();
    credentials.password = passwordView->text();
    // The store's answer is not checked, and the delegate goes ahead either way.
    credentials.store();
    if (delegate) delegate->showYouTubeUploadProgress();
}

void YouTubeUpload::closeKeyboardVideo() {
    usernameView->resignFirstResponder();
    passwordView->resignFirstResponder();
    titleView->resignFirstResponder();
    descriptionView->resignFirstResponder();
}

void YouTubeUpload::closeKeyboardVideo(plat::Responder& sender) {
    sender.resignFirstResponder();
}

void YouTubeUpload::beganEditing(double slide) {
    // A desktop's keyboard is not on the screen: nothing needs to move out of its way.
    if (!plat::Application::sharedApplication().hasOnScreenKeyboard()) return;
    const auto slid = view.lock();
    // Only a view at or below its place is moved, so a view that has already slid up is not moved
    // further.
    if (slid && slid->frame().origin.y >= 0) setViewMovedUp(true, int(slide));
}

void YouTubeUpload::textFieldDidBeginEditing(plat::TextField& field) {
    if (&field == titleView.get()) beganEditing(kTitleSlide);
}

void YouTubeUpload::textFieldDidEndEditing(plat::TextField& field) {
    if (&field == titleView.get()) setViewMovedUp(false, 0);
}

void YouTubeUpload::textViewDidBeginEditing(plat::TextView& textView) {
    if (&textView == descriptionView.get()) beganEditing(kDescriptionSlide);
}

void YouTubeUpload::textViewDidEndEditing(plat::TextView& textView) {
    if (&textView == descriptionView.get()) setViewMovedUp(false, 0);
}

void YouTubeUpload::setViewMovedUp(bool up, int offset) {
    const auto slid = view.lock();
    if (!slid || plat::Device::isTablet()) return;
    plat::ViewAnimation::beginAnimations();
    // Starting from the current state lets a down slide take over from an up slide that is still
    // running.
    plat::ViewAnimation::setAnimationBeginsFromCurrentState(true);
    plat::Rect frame = slid->frame();
    if (up) {
        plat::ViewAnimation::setAnimationDelay(0.2);
        plat::ViewAnimation::setAnimationDuration(0.4);
        // From origin 0, the title moves the view to -50 and the description moves it to -190.
        frame.origin.y -= offset;
    } else {
        plat::ViewAnimation::setAnimationDuration(0.3);
        // Down always returns to 0, whatever the offset was, so no offset needs to be remembered.
        frame.origin.y = 0;
    }
    slid->setFrame(frame);
    plat::ViewAnimation::commitAnimations();
}
