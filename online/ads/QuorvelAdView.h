#pragma once
// The house-ad banner: asks the house-ad server which ad to show (a small JSON answer
// naming an image and an action URL), fetches the image, shows its top-left banner-sized
// part, opens the action URL when touched, and reports success or failure to its
// delegate. Main thread. The device is named to the server ("cid") only by a digest
// salted with the setting "ads.house.salt", and not at all without it.
#include "online/ads/AdProvider.h"
#include "platform/graphics/Image.h"
#include "platform/ui/ImageView.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>

class AsyncHttpRequest;
class QuorvelAdView;

class QuorvelAdViewDelegate {
  public:
    virtual ~QuorvelAdViewDelegate() = default;
    virtual void QuorvelAdRequestSucceeded(QuorvelAdView&) {}
    virtual void QuorvelAdRequestFailed(QuorvelAdView&) {}
};

class QuorvelAdView : public plat::View {
  public:
    enum : int32_t { FormatTablet = 21, FormatPhone = 11 };

    // The ad a server answer names.
    struct PendingAd {
        std::string actionURL;
        std::string imageURL;
    };

    // Made with its provider and asking for its first ad at once.
    static std::shared_ptr<QuorvelAdView> initWithAdProvider(std::shared_ptr<AdProvider> provider,
                                                             int32_t format, QuorvelAdViewDelegate* delegate);
    QuorvelAdView(int32_t format, QuorvelAdViewDelegate* delegate);
    ~QuorvelAdView() override;

    static plat::Rect getRectForFormat(int32_t format);

    const std::shared_ptr<AdProvider>& adProvider() const { return adProvider_; }
    // Another provider record forgets the request under way.
    void setAdProvider(std::shared_ptr<AdProvider> provider);

    void refreshAd();

    // The query of a server request, keys in the order sent.
    std::string getParametersForRequest() const;
    // The first ad of a server answer when it names both URLs as strings, else nothing.
    static std::optional<PendingAd> adFromAnswer(const std::optional<std::string>& body);
    // The part of `image` the banner shows: its top-left corner cut to the banner, limited
    // to the picture; an image that fits is shown whole. Nothing when the cut is empty.
    static plat::ImageRef cropToBanner(const plat::ImageRef& image, const plat::Rect& banner);

    const std::optional<std::string>& adImageUrl() const { return adImageUrl_; }
    void setAdImageUrl(std::optional<std::string> value) { adImageUrl_ = std::move(value); }
    const std::optional<std::string>& adActionUrl() const { return adActionUrl_; }
    void setAdActionUrl(std::optional<std::string> value) { adActionUrl_ = std::move(value); }
    const plat::ImageRef& adImage() const { return adImage_; }
    void setAdImage(plat::ImageRef image) { adImage_ = std::move(image); }
    QuorvelAdViewDelegate* delegate() const { return delegate_; }
    void setDelegate(QuorvelAdViewDelegate* delegate) { delegate_ = delegate; }
    bool isAdLoaded() const { return isAdLoaded_; }
    int32_t adFormat() const { return adFormat_; }
    int32_t adLoadStart() const { return adLoadStart_; }

    void touchesBegan(const plat::TouchSet& touches, const plat::Event& event) override;

  private:
    void getNewAdFromServer();
    void gotNewAdFromServer(AsyncHttpRequest& request);
    void getNewAdImage(const std::string& imageUrl, int32_t requestId);
    void gotNewAdImage(AsyncHttpRequest& request);
    void proccessNewAdData(const plat::ImageRef& image);
    void displayNewAdImage(const plat::ImageRef& image);
    void adLoadSuccess();
    void adLoadFailed();
    void adLoadFailedLater();

    std::shared_ptr<AdProvider> adProvider_;
    int32_t adFormat_;
    std::optional<std::string> adImageUrl_;
    std::optional<std::string> adActionUrl_;
    QuorvelAdViewDelegate* delegate_;
    std::optional<PendingAd> pendingAd_;
    bool isAdLoaded_ = false;
    int32_t adLoadStart_ = 0;
    // The id of the request under way. Whole seconds would let an older answer of the
    // same second pass for the newer request's, pairing one ad's picture with another's link.
    int32_t requestSerial_ = 0;
    std::shared_ptr<plat::ImageView> adView_;
    plat::ImageRef adImage_;
};
