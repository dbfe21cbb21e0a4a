#include "platform/ui/ViewController.h"

#include "platform/foundation/Device.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/Application.h"
#include "platform/ui/Notifications.h"
#include "platform/ui/Window.h"

#include <algorithm>
#include <stdexcept>

namespace plat {

namespace {

constexpr Size kFormSheetSize{540.0, 620.0};

size_t indexInSuperview(const View& view) {
    const auto& siblings = view.superview()->subviews();
    for (size_t i = 0; i < siblings.size(); ++i)
        if (siblings[i].get() == &view) return i;
    return siblings.size();
}

} // namespace

ViewController::ViewController(std::string nibName) : nibName_(std::move(nibName)) {
    memoryWarning_ = NotificationCenter::defaultCenter().addObserver(
        kApplicationDidReceiveMemoryWarningNotification,
        [this](const Notification&) { didReceiveMemoryWarning(); });
}

ViewController::~ViewController() {
    memoryWarning_.reset();
    if (view_) view_->viewController_ = nullptr;
    if (modal_) modal_->presenter_ = nullptr;
}

std::shared_ptr<View> ViewController::view() {
    if (!view_) {
        loadView();
        if (!view_) throw std::logic_error("loadView made no view");
        viewDidLoad();
    }
    return view_;
}

void ViewController::setView(std::shared_ptr<View> view) {
    if (view_) view_->viewController_ = nullptr;
    view_ = std::move(view);
    if (view_) view_->viewController_ = this;
}

void ViewController::loadView() {
    if (nibName_.empty()) {
        setView(std::make_shared<View>(Device::screenBounds()));
        return;
    }
    const std::string path = InterfaceLoader::pathForInterface(nibName_);
    LoadedInterface loaded = InterfaceLoader::load(path, *this);
    if (!loaded.view) throw InterfaceError(path, "view", "missing property");
    setView(std::move(loaded.view));
}

void ViewController::didReceiveMemoryWarning() {
    if (view_ && !view_->window()) unloadView();
}

void ViewController::unloadView() {
    if (!view_) return;
    view_->removeFromSuperview();
    setView(nullptr);
    viewDidUnload();
}

bool ViewController::covers(const ViewController& presented) {
    if (!Device::isTablet()) return true; // every sheet fills a phone's screen
    return presented.presentationStyle_ != ModalPresentationStyle::FormSheet;
}

Rect ViewController::presentedFrame(const Rect& screen) const {
    if (!Device::isTablet() || presentationStyle_ != ModalPresentationStyle::FormSheet) return screen;
    return Rect((screen.width() - kFormSheetSize.width) / 2.0,
                (screen.height() - kFormSheetSize.height) / 2.0, kFormSheetSize.width, kFormSheetSize.height);
}

void ViewController::presentModalViewController(std::shared_ptr<ViewController> controller, bool animated) {
    if (!controller || modal_ || controller.get() == this) return;
    std::shared_ptr<View> host = view();
    Window* window = host->window();
    if (!window) window = Application::sharedApplication().keyWindow();

    modal_ = controller;
    controller->presenter_ = this;
    std::shared_ptr<View> shown = controller->view();
    const Rect screen = window ? window->bounds() : Device::screenBounds();
    shown->setFrame(controller->presentedFrame(screen));
    const bool covering = covers(*controller);

    controller->viewWillAppear(animated);
    if (covering) viewWillDisappear(animated);
    if (window) {
        if (!covering) {
            controller->backdrop_ = std::make_shared<View>(screen);
            controller->backdrop_->setBackgroundColor(Color::gray(0.0, 0.4));
            window->addContentView(controller->backdrop_);
        }
        window->addContentView(shown);
    }
    if (covering && host->superview()) {
        coveredSuperview_ = host->superview()->weak_from_this();
        coveredIndex_ = indexInSuperview(*host);
        host->removeFromSuperview();
    }
    if (covering) viewDidDisappear(animated);
    controller->viewDidAppear(animated);
}

void ViewController::dismissModalViewController(bool animated, std::function<void()> completion) {
    if (!modal_) {
        if (presenter_) presenter_->dismissModalViewController(animated, std::move(completion));
        return;
    }
    const std::shared_ptr<ViewController> presented = modal_;
    if (presented->modal_) presented->dismissModalViewController(false);
    const bool covering = covers(*presented);

    presented->viewWillDisappear(animated);
    if (covering) {
        std::shared_ptr<View> host = view(); // made again if a memory warning dropped it
        viewWillAppear(animated);
        if (!host->superview()) {
            std::shared_ptr<View> kept = coveredSuperview_.lock();
            View* parent = kept ? kept.get() : Application::sharedApplication().keyWindow();
            if (auto* window = dynamic_cast<Window*>(parent)) {
                window->insertContentView(host, coveredIndex_);
            } else if (parent) {
                parent->insertSubview(host, coveredIndex_);
            }
        }
        coveredSuperview_.reset();
    }
    if (presented->view_) presented->view_->removeFromSuperview();
    if (presented->backdrop_) {
        presented->backdrop_->removeFromSuperview();
        presented->backdrop_.reset();
    }
    presented->viewDidDisappear(animated);
    if (covering) viewDidAppear(animated);
    presented->presenter_ = nullptr;
    modal_.reset();
    RunLoop::main().post([presented] {}); // the event that dismissed it may still be in it
    if (completion) completion();
}

Responder* ViewController::nextResponder() const {
    return view_ ? view_->superview() : nullptr;
}

} // namespace plat
