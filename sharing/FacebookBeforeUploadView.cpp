/*
 * Connects the upload form's six outlets and three actions from its interface file. The upload
 * button closes the keyboard and then passes the upload to the delegate screen. As the delegate of
 * both fields, the form slides the view given to setParams up by a per-field offset when editing
 * starts, and back to y = 0 when editing ends.
 */
#include "sharing/FacebookBeforeUploadView.h"

#include "sharing/ShareMainView.h"

#include "platform/foundation/Device.h"
#include "platform/ui/Application.h"
#include "platform/ui/ViewAnimation.h"

void FacebookBeforeUploadView::registerClass() {
    // The function-local static runs the registration once, however often registerClass is called.
    static const bool registered = [] {
        plat::InterfaceLoader::registerViewClass("FacebookBeforeUploadView",
                                                 [] { return std::make_shared<FacebookBeforeUploadView>(); });
        return true;
    }();
    (void)registered;
}

void FacebookBeforeUploadView::bindInterface(plat::InterfaceBindings& bindings) {
    bindings.outlet("hideKeyboardButton", &hideKeyboardButton);
    bindings.outlet("titleView", &titleView);
    bindings.outlet("descriptionView", &descriptionView);
    bindings.outlet("shareButton", &shareButton);
    bindings.outlet("closeButton", &closeButton);
    bindings.outlet("labelDescription", &labelDescription);
    bindings.action("shareVideo", [this] { shareVideo(); });
    bindings.action("closeKeyboardVideo", [this] { closeKeyboardVideo(); });
    // The action name with a colon receives the sending control and makes only that control give
    // up the keyboard.
    bindings.action("closeKeyboardVideo:", [this](plat::Control& sender) { closeKeyboardVideo(sender); });
}

void FacebookBeforeUploadView::setParams(plat::View* view) {
    view_ = view;
    // Fields that are not yet bound get no delegate, and their editing then never slides the view.
    if (titleView) titleView->setDelegate(this);
    if (descriptionView) descriptionView->setDelegate(this);
}

void FacebookBeforeUploadView::shareVideo() {
    // Both fields give up the keyboard before the delegate is told; with no delegate, only that
    // happens.
    closeKeyboardVideo();
    if (delegate_) delegate_->uploadVideoToFacebook();
}

void FacebookBeforeUploadView::closeKeyboardVideo() {
    if (titleView) titleView->resignFirstResponder();
    if (descriptionView) descriptionView->resignFirstResponder();
}

void FacebookBeforeUploadView::closeKeyboardVideo(plat::Control& sender) {
    sender.resignFirstResponder();
}

void FacebookBeforeUploadView::setViewMovedUp(bool up, int offset) {
    if (!view_) return;
    plat::ViewAnimation::beginAnimations();
    // Starting from the current state lets a slide begin partway through another one.
    plat::ViewAnimation::setAnimationBeginsFromCurrentState(true);
    plat::Rect frame = view_->frame();
    if (up) {
        plat::ViewAnimation::setAnimationDelay(0.2);
        plat::ViewAnimation::setAnimationDuration(0.4);
        // Up moves by offset from where the view is, after a 0.2 s delay. Down always returns to y
        // = 0: an up of 170 from y = 0 gives -170, and the following down gives 0.
        frame.origin.y -= offset;
    } else {
        plat::ViewAnimation::setAnimationDuration(0.3);
        frame.origin.y = 0;
    }
    view_->setFrame(frame);
    plat::ViewAnimation::commitAnimations();
}

void FacebookBeforeUploadView::beginEditing(int offset) {
    // On a tablet the keyboard leaves the form in view; a desktop's is not on the screen.
    if (plat::Device::isTablet() || !plat::Application::sharedApplication().hasOnScreenKeyboard() || !view_ ||
        view_->frame().origin.y < 0)
        return;
    // While the view's y is below 0 it is not moved again, so one offset never adds onto another.
    setViewMovedUp(true, offset);
}

void FacebookBeforeUploadView::textFieldDidBeginEditing(plat::TextField&) {
    beginEditing(kTitleOffset);
}

void FacebookBeforeUploadView::textFieldDidEndEditing(plat::TextField&) {
    // Only a tablet is skipped here, so on a desktop without an on-screen keyboard the view is
    // still set to y = 0.
    if (!plat::Device::isTablet()) setViewMovedUp(false, 0);
}

void FacebookBeforeUploadView::textViewDidBeginEditing(plat::TextView&) {
    beginEditing(kDescriptionOffset);
}

void FacebookBeforeUploadView::textViewDidEndEditing(plat::TextView&) {
    if (!plat::Device::isTablet()) setViewMovedUp(false, 0);
}
