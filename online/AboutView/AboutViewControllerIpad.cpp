/*
 * Runs the tablet about screen: bindInterface links the interface file's outlets and actions,
 * viewDidLoad paints a black background and fills the text view, and a touch that ends on the
 * screen asks the delegate to close it.
 */
#include "online/AboutView/AboutViewControllerIpad.h"

#include "online/AboutView/MakerWebSite.h"

AboutViewControllerIpad::AboutViewControllerIpad(std::string aboutText, std::string nibName)
    : ViewController(std::move(nibName)), text_(std::move(aboutText)) {}

void AboutViewControllerIpad::bindInterface(plat::InterfaceBindings& bindings) {
    bindings.outlet("aboutText", &aboutText_, false);
    bindings.outlet("imgView", &imgView_, false);
    bindings.action("closeAbout", [this] { closeAbout(); });
    bindings.action("openAboutUrl", [this] { openAboutUrl(); });
}

void AboutViewControllerIpad::viewDidLoad() {
    ViewController::viewDidLoad();
    view()->setOpaque(true);
    view()->setBackgroundColor(plat::Color::black());
    // Both outlets stay null when no interface file supplied them and no setter was called, so
    // each one is checked first.
    if (imgView_) {
        imgView_->setBackgroundColor(plat::Color::clear());
        imgView_->setOpaque(false);
    }
    if (aboutText_) aboutText_->setText(text_);
}

void AboutViewControllerIpad::closeAbout() {
    // With no delegate set, closing does nothing.
    if (delegate_) delegate_->closeAbout();
}

void AboutViewControllerIpad::openAboutUrl() {
    openMakerWebSite();
}

void AboutViewControllerIpad::touchesBegan(const plat::TouchSet&, const plat::Event&) {}

void AboutViewControllerIpad::touchesMoved(const plat::TouchSet&, const plat::Event&) {}

// Only the end of a touch closes the screen; its other phases are ignored.
void AboutViewControllerIpad::touchesEnded(const plat::TouchSet&, const plat::Event&) {
    closeAbout();
}

void AboutViewControllerIpad::touchesCancelled(const plat::TouchSet&, const plat::Event&) {}
