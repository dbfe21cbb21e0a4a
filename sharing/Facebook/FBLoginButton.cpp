/*
 * Keeps one image button in step with a session. initButton builds the image view and the tap
 * action and joins the shared session, and setSession moves the button between sessions' delegate
 * lists. Every change of session, style, highlight or login state goes through updateImage to
 * currentImageName. A tap logs a connected session out or shows a login dialog on it, and the
 * session's sessionDidLogin and sessionDidLogout calls then swap the image.
 */
#include "sharing/Facebook/FBLoginButton.h"

#include "sharing/Facebook/FBLoginDialog.h"

#include "platform/ui/ImageNamed.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Localization.h"

#include <algorithm>

namespace {

constexpr const char* kImages = "FBConnect.bundle/images/";

} // namespace

std::shared_ptr<FBLoginButton> FBLoginButton::initWithFrame(const plat::Rect& frame) {
    // The shared_ptr must own the button before initButton runs, because initButton takes
    // weak_from_this for the tap action.
    std::shared_ptr<FBLoginButton> button(new FBLoginButton(frame));
    button->initButton();
    // With an empty frame the button takes the size of the image initButton just set: a 90×30
    // image gives a 90×30 frame at the same origin. With no image the button stays zero-sized.
    if (frame.isEmpty()) {
        const plat::Size size = button->sizeThatFits(plat::Size{});
        button->setFrame(plat::Rect(frame.origin.x, frame.origin.y, size.width, size.height));
    }
    return button;
}

FBLoginButton::FBLoginButton(const plat::Rect& frame) : plat::Control(frame) {}

FBLoginButton::~FBLoginButton() {
    // The session holds its delegates as plain pointers, so the button leaves the list before it
    // goes away.
    if (session_) std::erase(session_->delegates(), static_cast<FBSessionDelegate*>(this));
}

void FBLoginButton::awakeFromNib() {
    initButton();
}

// This may run twice, from initWithFrame and then from awakeFromNib. The old image view and tap
// actions are removed first so neither is doubled, and setSession ignores the session it already
// has, so the button is never listed twice as a delegate.
void FBLoginButton::initButton() {
    style_ = FBLoginButtonStyleNormal;
    if (imageView_) imageView_->removeFromSuperview();
    imageView_ = std::make_shared<plat::ImageView>(plat::Rect());
    imageView_->setContentMode(plat::ContentMode::Center);
    addSubview(imageView_);
    setBackgroundColor(plat::Color::clear());
    removeActions(plat::ControlEvent::TouchUpInside);
    // The action holds the button weakly, so the button and its own action do not keep each other
    // alive.
    std::weak_ptr<View> weak = weak_from_this();
    addAction(plat::ControlEvent::TouchUpInside, [weak] {
        if (auto self = std::static_pointer_cast<FBLoginButton>(weak.lock())) self->touchUpInside();
    });
    FBSession* shared = FBSession::session();
    setSession(shared ? shared->shared_from_this() : nullptr);
    updateImage();
}

void FBLoginButton::setSession(std::shared_ptr<FBSession> session) {
    if (session == session_) return;
    if (session_) std::erase(session_->delegates(), static_cast<FBSessionDelegate*>(this));
    session_ = std::move(session);
    if (session_) session_->delegates().push_back(this);
    updateImage();
}

void FBLoginButton::setStyle(int32_t style) {
    style_ = style;
    updateImage();
}

std::string FBLoginButton::currentImageName() const {
    const bool down = isHighlighted();
    std::string name;
    if (session_ && session_->isConnected())
        name = "logout";
    else if (style_ == FBLoginButtonStyleNormal)
        name = "login";
    else if (style_ == FBLoginButtonStyleWide)
        name = "login2";
    else
        return "";
    // Example: connected and highlighted gives "FBConnect.bundle/images/logout_down.png"; not
    // connected in the wide style gives "FBConnect.bundle/images/login2.png"; any other style
    // while not connected gives "".
    return std::string(kImages) + name + (down ? "_down" : "") + ".png";
}

void FBLoginButton::updateImage() {
    if (!imageView_) return;
    const std::string name = currentImageName();
    imageView_->setImage(name.empty() ? nullptr : plat::imageNamed(name));
}

void FBLoginButton::stateDidChange() {
    // A change of highlight lands here and swaps in the "_down" image or back.
    updateImage();
    plat::Control::stateDidChange();
}

void FBLoginButton::touchUpInside() {
    if (!session_) return;
    if (session_->isConnected()) {
        session_->logout();
    } else {
        FBLoginDialog::initWithSession(session_)->show();
    }
}

void FBLoginButton::sessionDidLogin(FBSession&, uint64_t) {
    updateImage();
}

void FBLoginButton::sessionDidLogout(FBSession&) {
    updateImage();
}

void FBLoginButton::layoutSubviews() {
    if (imageView_) imageView_->setFrame(bounds());
}

// The proposed size is ignored; without an image the answer is zero.
plat::Size FBLoginButton::sizeThatFits(plat::Size) const {
    const plat::ImageRef image = imageView_ ? imageView_->image() : nullptr;
    if (!image) return plat::Size{};
    return plat::Size{double(image->width()), double(image->height())};
}

std::string FBLoginButton::accessibilityLabel() const {
    return plat::localizedString(session_ && session_->isConnected() ? "Disconnect from Facebook"
                                                                     : "Connect to Facebook");
}
