#pragma once
// The grid of the maker's other applications, data side: fetches the grid feed from the
// maker's web service about once a day (and whenever "Grid.json" gives no feed, whatever
// its date), keeps the last good answer in "Grid.json", reads it into items sorted by
// position, keeps the feed's settings (ad-provider list, like link, gift link), caches
// the grid's images in "GridCache", supplies the grid button's image,
// builds the device parameters every request to the maker's service carries, and counts
// the usage time each grid request reports. One for the whole run; main thread.
//
// The service's base address is the setting "service.base_url" (no default): without it
// no request is ever sent.
#include "online/grid/AppsGridItem.h"
#include "online/net/AsyncHttpRequest.h"
#include "online/net/QVURLUtils.h"
#include "platform/foundation/PropertyValue.h"
#include "platform/graphics/Image.h"
#include "platform/graphics/ImageBox.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

inline constexpr char kGridHasBeenLoadedNotification[] = "QVGridHasBeenLoaded";
inline constexpr char kServiceBaseURLSetting[] = "service.base_url";

class AppsGridNewsDelegate {
  public:
    virtual ~AppsGridNewsDelegate() = default;
    // The grid button's image has been stored (sent 1.0 s later on the main run loop).
    virtual void gridIconIsAvailable() {}
};

class AppsGridNews {
  public:
    using Items = std::vector<std::shared_ptr<AppsGridItem>>;
    using Text = std::optional<std::string>;

    static AppsGridNews& sharedAppsGridNews();
    // Forgets the shared one (tests: a new run).
    static void resetSharedAppsGridNews();

    AppsGridNewsDelegate* delegate() const { return delegate_; }
    void setDelegate(AppsGridNewsDelegate* delegate) { delegate_ = delegate; }

    // getGridItems(true).
    Items getGridItems() { return getGridItems(true); }
    // The items of "Grid.json" (nothing without the service's setting, without the file, or
    // with one that gives none); may start an update.
    Items getGridItems(bool update);
    // The grid button's image from the cache; nothing while it is being fetched.
    plat::ImageRef getGridItemButtonImage() { return getGridItemButtonImage(getGridItems()); }
    plat::ImageRef getGridItemButtonImage(const Items& items);

    // The feed's "adProviderPriority" value as it came; nothing until a feed was read.
    const std::optional<plat::PropertyValue>& adProvidersList() const { return adProvidersList_; }
    const Text& fbLikeLink() const { return fbLikeLink_; }
    const Text& appStoreGiftUrl() const { return appStoreGiftUrl_; }
    bool appCircleEnabled() const { return appCircleEnabled_; }
    bool tapJoyEnabled() const { return tapJoyEnabled_; }
    const Text& my_WAN_IP() const { return my_WAN_IP_; }
    int32_t adProvider() const { return adProvider_; }
    void setAdProvider(int32_t value) { adProvider_ = value; }

    // Usage time: counted while active, reported with each grid request.
    void updateUsageTime(bool save);
    void resetUsageTimeStartTime();
    double usageTimeCurrent() const { return usageTimeCurrent_; }
    double usageTimePrevious() const { return usageTimePrevious_; }
    int32_t getUserUsageTimeForUrl();

    // v, iapu, model, did, os, in that order.
    QVURLUtils::QueryDictionary genericUrlParameters() const;
    // No dictionary means the generic parameters.
    std::string createQueryStringFromDict(const QVURLUtils::QueryDictionary* dict) const;
    std::string createNewsUrlByAddingStdParams(const std::string& url) const;
    std::string createNewsUrlWithParams(const std::string& baseUrl, const std::string& appName);

    // Documents/"Grid.json" and Documents/"GridCache".
    static std::string dataFilePath();
    static std::string imageCacheFilePath();
    // Whether `name` is the file the grid replaces whole in Documents ("Grid.json").
    static bool isWrittenInDocuments(std::string_view name);
    // "%.0f" of the file's modification time in seconds since the reference date, or "0".
    static std::string getFileLastUpdatedTime(const std::string& path);
    // The cached image of `url`, decoded to fit `box` (by default the screen, the most any
    // grid image is shown at). When there is none and a callback is given, the image is
    // requested and the callback gets the finished request (to hand to iconLoadCallback).
    // A cached entry that no longer decodes is dropped, so it is fetched again.
    static plat::ImageRef getGridImage(const Text& url, AsyncHttpRequest::Callback callbackSelector,
                                       std::shared_ptr<void> callbackTarget = nullptr,
                                       const std::optional<plat::ImageBox>& box = std::nullopt);
    // Keep a fetched image: only a 2xx answer whose bytes are a picture the decoder takes.
    void iconLoadCallback(AsyncHttpRequest& request);
    void gridIconLoadCallback(AsyncHttpRequest& request);
    // What one grid image's answer may bring.
    static constexpr size_t kGridImageByteLimit = size_t(1) << 20;
    // The setting's value without a trailing '/'; "" when it is not set.
    static std::string serviceBaseAddress();
    static std::string getRetinaImageUrl(const std::string& url, bool isAppIcon);
    // The rewrite itself, whatever the screen.
    static std::string retinaImageUrl(const std::string& url, bool isAppIcon);
    static bool isRetinaDisplay();
    static bool isIPad();
    void postGridHasBeenLoadedNotification();

    // The feed text read into items (public for the fuzz target); updates the settings.
    Items processJSON(const std::string& text);
    // When the last grid request was sent; nothing before the first.
    std::optional<double> lastDateCheck() const { return lastDateCheck_; }

  private:
    AppsGridNews();

    // Fetches the image of `url` unless the cache has an entry for it; decodes nothing.
    static void fetchGridImageIfMissing(const Text& url, AsyncHttpRequest::Callback callbackSelector);
    static void sendGridImageRequest(const std::string& url, AsyncHttpRequest::Callback callbackSelector,
                                     std::shared_ptr<void> callbackTarget);
    // Writes the answer's bytes to the cache when they are an image; whether it did.
    static bool storeGridImage(AsyncHttpRequest& request);

    // `feedKept`: "Grid.json" read as a feed with items; without one it is fetched again
    // whatever the file's date.
    void updateGridItemsIfNeeded(bool feedKept);
    // Whether "Grid.json" gave items when last read.
    bool storedFeedGivesItems_ = true;
    void updateGridItems();
    void updateGridItemsCallback(AsyncHttpRequest& request);
    void loadUsageTimeData();
    void saveUsageTimeData();
    void resetUsageTimeData();
    void usageTimeGridUpdateSuccess();
    void usageTimeGridUpdateFailure();

    int32_t adProvider_ = -1;
    std::optional<plat::PropertyValue> adProvidersList_;
    std::optional<double> lastDateCheck_;
    AppsGridNewsDelegate* delegate_ = nullptr;
    double usageTimeCurrent_ = 0.0;
    double usageTimePrevious_ = 0.0;
    double usageTimeStartTime_ = 0.0;
    bool appCircleEnabled_ = false;
    bool tapJoyEnabled_ = false;
    Text my_WAN_IP_;
    Text fbLikeLink_;
    Text appStoreGiftUrl_;
};
