/*
 * Drives one house-ad banner through a two-step fetch. refreshAd either asks the server again or,
 * when the last request is recent and an ad is already shown, reports success again.
 * getNewAdFromServer sends the JSON request; gotNewAdFromServer takes the first ad and asks for
 * its image; gotNewAdImage decodes it; proccessNewAdData crops, shows and commits it. Both
 * requests carry requestSerial_, and any answer whose id no longer matches is dropped, so a
 * provider change or a newer request silences older answers. pendingAd_ carries the answer's URLs
 * between the two requests, and every outcome reaches the delegate through adLoadSuccess or
 * adLoadFailed.
 */
#include "online/ads/QuorvelAdView.h"

#include "online/net/AsyncHttpRequest.h"
#include "online/net/JSONArrayExt.h"
#include "online/net/LocalizationLib.h"
#include "online/net/QVURLUtils.h"
#include "platform/foundation/Device.h"
#include "platform/foundation/InfoDictionary.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Settings.h"
#include "platform/graphics/ImageCodec.h"
#include "platform/graphics/ImageDrawing.h"
#include "platform/security/DeviceIdentifier.h"
#include "platform/services/URLOpener.h"

#include <cmath>
#include <exception>

namespace {

// Seconds that each request, JSON or image, may take before it times out.
constexpr double kRequestTimeout = 10.0;

// Main run loop time cut to whole seconds, e.g. 1234.9 becomes 1234; adLoadStart_ is kept in this
// form.
int32_t wholeSecondsNow() {
    return int32_t(std::floor(plat::RunLoop::main().now()));
}

} // namespace

std::shared_ptr<QuorvelAdView> QuorvelAdView::initWithAdProvider(std::shared_ptr<AdProvider> provider,
                                                                 int32_t format,
                                                                 QuorvelAdViewDelegate* delegate) {
    auto view = std::make_shared<QuorvelAdView>(format, delegate);
    view->setAdProvider(std::move(provider));
    // adLoadStart_ is still 0 here, so this first refreshAd goes to the server whenever a provider
    // with a URL was given.
    view->refreshAd();
    return view;
}

QuorvelAdView::QuorvelAdView(int32_t format, QuorvelAdViewDelegate* delegate)
    : adFormat_(format), delegate_(delegate) {
    setClipsToBounds(true);
    setUserInteractionEnabled(true);
}

QuorvelAdView::~QuorvelAdView() {
    // Drops any delayed success or failure report still queued, since those closures capture this
    // raw pointer.
    plat::RunLoop::main().cancelPreviousPerformRequests(this);
}

plat::Rect QuorvelAdView::getRectForFormat(int32_t format) {
    // Every format other than FormatTablet, FormatPhone included, gets the 320x50 banner;
    // FormatTablet gets 728x90.
    return format == FormatTablet ? plat::Rect(0, 0, 728, 90) : plat::Rect(0, 0, 320, 50);
}

void QuorvelAdView::setAdProvider(std::shared_ptr<AdProvider> provider) {
    if (provider == adProvider_) return;
    adProvider_ = std::move(provider);
    // Zeroing the start time makes the next refreshAd ask the new provider at once instead of
    // waiting out 20 seconds.
    adLoadStart_ = 0;
    ++requestSerial_; // an answer still under way belongs to the old provider
}

void QuorvelAdView::refreshAd() {
    // No request yet (or a new provider) always asks the server.
    if (adLoadStart_ == 0 || plat::RunLoop::main().now() - adLoadStart_ >= 20.0) {
        getNewAdFromServer();
    } else if (isAdLoaded_) {
        plat::RunLoop::main().performAfterDelay(this, "adLoadSuccess", {}, 0.1, [this] { adLoadSuccess(); });
    }
}

std::string QuorvelAdView::getParametersForRequest() const {
    const plat::Rect rect = getRectForFormat(adFormat_);
    // Width and height always lead the query; the other keys follow only for the HouseWithDevice
    // provider.
    QVURLUtils::QueryDictionary params{{"w", std::int64_t(rect.size.width)},
                                       {"h", std::int64_t(rect.size.height)}};
    if (adProvider_ && adProvider_->providerId() == AdProvider::HouseWithDevice) {
        // Without a salt the device is not named at all rather than by a bare digest.
        if (auto salt = plat::Settings::shared().string("ads.house.salt"); salt && !salt->empty())
            params.emplace_back("cid", QVURLUtils::sha1StringWithString(*salt + plat::deviceIdentifier()));
        const plat::PropertyValue info = plat::mainBundleInfoDictionary();
        // A bundle key that is missing or not a string is left out of the query rather than sent
        // empty.
        for (auto [key, infoKey] : {std::pair{"appid", "CFBundleIdentifier"}, {"v", "CFBundleVersion"}})
            if (const plat::PropertyValue* value = info.find(infoKey); value && value->isString())
                params.emplace_back(key, value->asString());
        params.emplace_back("platform", std::string(plat::Device::isTablet() ? "iPad" : "iPhone"));
        params.emplace_back("lc", LocalizationLib::getUserLocale().languageCode());
    }
    return QVURLUtils::createQueryStringFromDict(params);
}

void QuorvelAdView::getNewAdFromServer() {
    if (!adProvider_ || !adProvider_->providerUrl()) return;
    const std::string& base = *adProvider_->providerUrl();
    // Joins with '&' when the provider URL already has a query, e.g. "x?a=1" becomes
    // "x?a=1&w=320&h=50", and with '?' otherwise.
    const std::string url =
        base + (base.find('?') != std::string::npos ? "&" : "?") + getParametersForRequest();
    // Set before sending, so a refresh within 20 seconds is held off even while this request is
    // under way or after it has failed.
    adLoadStart_ = wholeSecondsNow();
    AsyncHttpRequest* request = AsyncHttpRequest::initWithStringURL(url);
    request->setTimeoutInterval(kRequestTimeout);
    // The pre-increment makes this request the current one; an answer carrying any earlier id is
    // ignored later.
    request->setRequestId(++requestSerial_);
    auto self = std::static_pointer_cast<QuorvelAdView>(shared_from_this());
    request->setCallbackSelector([this](AsyncHttpRequest& done) { gotNewAdFromServer(done); }, self);
    // A send that fails at once reports its failure later through the run loop, not inside this
    // call.
    if (!request->sendRequest()) adLoadFailedLater();
}

std::optional<QuorvelAdView::PendingAd> QuorvelAdView::adFromAnswer(const std::optional<std::string>& body) {
    auto json = JSONArrayExt::getDictionaryFromJSONStr(body);
    // A malformed answer gives nothing: not a JSON object, no non-empty "ad" array, a first entry
    // that is not an object, or either URL missing or not a string. Entries after the first are
    // never read.
    if (!json || !json->isDictionary()) return std::nullopt;
    auto ads = JSONArrayExt::getArrayFromJSONDict(*json, "ad");
    if (!ads || ads->empty() || !ads->front().isDictionary()) return std::nullopt;
    const plat::PropertyValue& ad = ads->front();
    const plat::PropertyValue* action = ad.find("actionURL");
    const plat::PropertyValue* image = ad.find("imageURL");
    if (!action || !image || !action->isString() || !image->isString()) return std::nullopt;
    return PendingAd{action->asString(), image->asString()};
}

void QuorvelAdView::gotNewAdFromServer(AsyncHttpRequest& request) {
    // An answer to a superseded request is dropped without any delegate call.
    if (request.requestId() != requestSerial_) return;
    if (!request.isHTTPSuccess()) return adLoadFailed();
    auto ad = adFromAnswer(request.getDataAsString());
    if (!ad) return adLoadFailed();
    pendingAd_ = *ad;
    // The image request reuses this answer's id, so a newer server request voids it too.
    getNewAdImage(ad->imageURL, request.requestId());
}

void QuorvelAdView::getNewAdImage(const std::string& imageUrl, int32_t requestId) {
    // When the picture on show has the same URL, nothing is downloaded and success is reported
    // straight away.
    if (isAdLoaded_ && adImageUrl_ == imageUrl) return adLoadSuccess();
    AsyncHttpRequest* request = AsyncHttpRequest::initWithStringURL(imageUrl);
    // The image body is raw bytes, not JSON.
    request->setIsContentTypeJSON(false);
    request->setTimeoutInterval(kRequestTimeout);
    request->setRequestId(requestId);
    auto self = std::static_pointer_cast<QuorvelAdView>(shared_from_this());
    request->setCallbackSelector([this](AsyncHttpRequest& done) { gotNewAdImage(done); }, self);
    if (!request->sendRequest()) adLoadFailedLater();
}

void QuorvelAdView::gotNewAdImage(AsyncHttpRequest& request) {
    if (request.requestId() != requestSerial_) return;
    // A failed status or a missing body counts as failure.
    if (!request.isHTTPSuccess() || !request.receivedData()) return adLoadFailed();
    plat::ImageRef image;
    try {
        const std::string& bytes = *request.receivedData();
        // Only the banner's worth of the picture is ever shown (its top-left corner), so
        // that is all that is decoded.
        const plat::Rect banner = getRectForFormat(adFormat_);
        image = plat::decodeImageData(bytes.data(), bytes.size(), "house ad image",
                                      plat::ImageBox::shownAt(banner.size.width, banner.size.height,
                                                              plat::Device::screenScale(),
                                                              plat::ImageFit::CropTopLeft));
    } catch (const std::exception&) {
        // Decoding errors thrown as exceptions become an ordinary failure report.
        return adLoadFailed();
    }
    if (!image) return adLoadFailed();
    proccessNewAdData(image);
}

plat::ImageRef QuorvelAdView::cropToBanner(const plat::ImageRef& image, const plat::Rect& banner) {
    if (!image) return nullptr;
    const int width = int(banner.size.width), height = int(banner.size.height);
    // An image no larger than the banner in both directions is used whole, e.g. 300x40 for a
    // 320x50 banner; only an empty one is refused.
    if (image->width() <= width && image->height() <= height) return image->isEmpty() ? nullptr : image;
    // The cut never reaches outside the picture.
    const plat::PixelRect cut = image->bounds().intersection(plat::PixelRect{0, 0, width, height});
    if (cut.width <= 0 || cut.height <= 0) return nullptr;
    // E.g. a 1000x40 picture and a 320x50 banner give a 320x40 cut at the origin.
    return std::make_shared<const plat::Image>(plat::crop(*image, cut));
}

void QuorvelAdView::proccessNewAdData(const plat::ImageRef& image) {
    // With no answer waiting for this picture there are no URLs to pair it with, so the load
    // fails.
    if (!pendingAd_) return adLoadFailed();
    plat::ImageRef shown = cropToBanner(image, getRectForFormat(adFormat_));
    // A picture with nothing to show is no ad; the one on show stays.
    if (!shown) return adLoadFailed();
    // The URLs are committed here, together with the picture, so the shown image and the touch
    // target change at the same step.
    adActionUrl_ = pendingAd_->actionURL;
    adImageUrl_ = pendingAd_->imageURL;
    pendingAd_.reset();
    displayNewAdImage(shown);
    isAdLoaded_ = true;
    adLoadSuccess();
}

void QuorvelAdView::displayNewAdImage(const plat::ImageRef& image) {
    // The image view is made once and reused for every later ad.
    if (!adView_) {
        adView_ = std::make_shared<plat::ImageView>();
        addSubview(adView_);
    }
    adView_->setFrame(getRectForFormat(adFormat_));
    // The view takes the banner's size, whatever frame it had before.
    setFrame(adView_->frame());
    adImage_ = image;
    adView_->setImage(image);
}

void QuorvelAdView::adLoadSuccess() {
    if (delegate_) delegate_->QuorvelAdRequestSucceeded(*this);
}

void QuorvelAdView::adLoadFailed() {
    if (delegate_) delegate_->QuorvelAdRequestFailed(*this);
}

// A request that could not even start reports after its asker has taken note of it.
void QuorvelAdView::adLoadFailedLater() {
    // The zero delay still defers the report to the run loop; the destructor cancels it through
    // this view's pointer.
    plat::RunLoop::main().performAfterDelay(this, "adLoadFailed", {}, 0.0, [this] { adLoadFailed(); });
}

void QuorvelAdView::touchesBegan(const plat::TouchSet&, const plat::Event&) {
    // Touches do nothing until an ad is loaded and its action URL is non-empty.
    if (!isAdLoaded_ || !adActionUrl_ || adActionUrl_->empty()) return;
    plat::openURL(*adActionUrl_);
}
