/*
 * Routes banner requests to one replaceable backend, the product's NoAdNetworks by default. Each
 * requestAd bumps the view's serial before the backend runs. Backends schedule their notices
 * through deliverLater, which drops a notice when the view is gone, has a newer request, or had
 * that request cancelled.
 */
#include "platform/services/AdNetworks.h"

#include "platform/foundation/RunLoop.h"

namespace plat {

namespace {

AdNetworkBackend* installedBackend = nullptr;

// Delivers `deliver` to the view on the main run loop after `delay`, unless the view is
// gone or the request was cancelled or replaced meanwhile.
template <typename Deliver> void deliverLater(AdBannerView& view, double delay, Deliver deliver) {
    // shared_from_this needs the view to be owned by a shared_ptr, as makeAdBannerView makes it.
    // The weak pointer keeps a pending notice from holding the view alive.
    std::weak_ptr<View> weak = view.shared_from_this();
    const uint64_t serial = view.requestSerial();
    RunLoop::main().performAfterDelay(nullptr, "adNotice", {}, delay, [weak, serial, deliver] {
        auto strong = std::static_pointer_cast<AdBannerView>(weak.lock());
        // E.g. a notice for serial 3 is dropped after cancelAd sets cancelled to 3, or after a new
        // requestAd raises the serial to 4.
        if (!strong || strong->requestSerial() != serial || strong->cancelledSerial() == serial) return;
        deliver(*strong);
    });
}

} // namespace

AdBannerView::AdBannerView(AdNetwork network, AdBannerOptions options)
    : View(options.frame), network_(network), options_(std::move(options)) {}

void AdBannerView::requestAd() {
    ++requests_;
    // Raised before the backend runs, so notices it schedules capture this request's serial.
    ++serial_;
    adNetworkBackend().requestAd(*this);
}

void AdBannerView::cancelAd() {
    // Cancels only the current request: the next requestAd gets a serial that no longer matches.
    cancelled_ = serial_;
}

void AdBannerView::deliverLoaded() {
    loaded_ = true;
    if (delegate_) delegate_->adBannerDidLoad(*this);
}

void AdBannerView::deliverFailed() {
    loaded_ = false;
    if (delegate_) delegate_->adBannerDidFail(*this);
}

bool AdBannerView::deliverFullScreenBegins(bool leavesApplication) {
    // With no delegate the answer is true, so the action runs.
    return delegate_ ? delegate_->adBannerWillBeginFullScreen(*this, leavesApplication) : true;
}

void AdBannerView::deliverFullScreenEnds() {
    if (delegate_) delegate_->adBannerDidEndFullScreen(*this);
}

void installAdNetworkBackend(AdNetworkBackend* backend) {
    installedBackend = backend;
}

AdNetworkBackend& adNetworkBackend() {
    static NoAdNetworks product;
    // The product's backend is a function-local static that lives for the run.
    return installedBackend ? *installedBackend : product;
}

std::shared_ptr<AdBannerView> makeAdBannerView(AdNetwork network, AdBannerOptions options) {
    if (!adNetworkBackend().hasBannerClass(network)) return nullptr;
    return std::make_shared<AdBannerView>(network, std::move(options));
}

void startAdNetworkService(AdNetwork network, const std::string& accountId) {
    adNetworkBackend().startService(network, accountId);
}

void NoAdNetworks::requestAd(AdBannerView& view) {
    // Even a zero delay reports on a later turn of the main run loop, never inside requestAd.
    deliverLater(view, 0.0, [](AdBannerView& v) { v.deliverFailed(); });
}

void ScriptedAdNetworks::script(AdNetwork network, std::vector<Step> steps) {
    auto& queue = steps_[network];
    queue.insert(queue.end(), steps.begin(), steps.end());
}

bool ScriptedAdNetworks::hasBannerClass(AdNetwork network) {
    auto it = classes_.find(network);
    // A network never set counts as having a banner class.
    return it == classes_.end() || it->second;
}

void ScriptedAdNetworks::requestAd(AdBannerView& view) {
    requested_.push_back(view.network());
    auto& queue = steps_[view.network()];
    // The request is recorded even when the script is empty, and then nothing is delivered.
    if (queue.empty()) return;
    const Step step = queue.front();
    queue.pop_front();
    switch (step.outcome) {
    case Outcome::Loaded:
        deliverLater(view, step.delay, [](AdBannerView& v) { v.deliverLoaded(); });
        break;
    case Outcome::Failed:
        deliverLater(view, step.delay, [](AdBannerView& v) { v.deliverFailed(); });
        break;
    case Outcome::Silent:
        break;
    }
}

void ScriptedAdNetworks::startService(AdNetwork network, const std::string& accountId) {
    starts_.emplace_back(network, accountId);
}

} // namespace plat
