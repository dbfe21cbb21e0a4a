#include "online/grid/AppsGridNews.h"

#include "online/grid/URLCacheFolder.h"
#include "online/net/FileLib.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Device.h"
#include "platform/foundation/FileContents.h"
#include "platform/foundation/JSON.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Settings.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/graphics/ImageCodec.h"
#include "platform/security/DeviceIdentifier.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <limits>
#include <sstream>

namespace {

constexpr double kCacheLifetime = 86400.0;
constexpr double kRequestGuard = 60.0;
constexpr double kNoticeQuietTime = 10.0;
constexpr double kGridIconNoticeDelay = 1.0;
constexpr char kUsageCurrentKey[] = "g_cut";
constexpr char kUsagePreviousKey[] = "g_put";
constexpr char kGridFileName[] = "Grid.json";

std::unique_ptr<AppsGridNews>& sharedSlot() {
    static std::unique_ptr<AppsGridNews> shared;
    return shared;
}

// The feed file holds one answer, whose body is capped at 1 MiB; anything else in its
// place (a FIFO, a link, a huge file) is not read.
constexpr size_t kLargestFeedFile = size_t(1) << 20;

AppsGridNews::Text textValue(const plat::PropertyValue& dict, const std::string& key) {
    const plat::PropertyValue* value = dict.find(key);
    return value && value->isString() ? AppsGridNews::Text(value->asString()) : std::nullopt;
}

std::string lowercase(std::string text) {
    for (char& c : text)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

int32_t positionValue(const plat::PropertyValue* value) {
    double number = 0.0;
    if (value && value->isInteger()) number = double(value->asInteger());
    if (value && value->isReal()) number = value->asReal();
    if (!std::isfinite(number)) return 0;
    return int32_t(std::clamp(number, double(std::numeric_limits<int32_t>::min()),
                              double(std::numeric_limits<int32_t>::max())));
}

// Whole seconds as the report carries them, kept inside the 32-bit range.
int32_t wholeSeconds(double seconds) {
    if (!std::isfinite(seconds)) return 0;
    return int32_t(std::clamp(std::trunc(seconds), double(std::numeric_limits<int32_t>::min()),
                              double(std::numeric_limits<int32_t>::max())));
}

float priceValue(const plat::PropertyValue* value) {
    if (value && value->isInteger()) return float(value->asInteger());
    if (value && value->isReal()) return float(value->asReal());
    return 0.0f;
}

// A value the cell shows: text with something in it. JSON null counts as no value; a value
// of any other kind cannot be shown.
bool isShownText(const plat::PropertyValue* value) {
    return value && value->isString() && !value->asString().empty();
}
bool isShowableOrAbsent(const plat::PropertyValue* value) {
    return !value || value->isNull() || isShownText(value);
}

// An entry the grid can show as a cell: its application's id as text, and its icon address
// or its title as text, neither of them of another kind. Any other entry would be a blank
// cell, so it is left out.
bool isShowableEntry(const plat::PropertyValue& entry) {
    if (!entry.isDictionary() || !isShownText(entry.find("friendId"))) return false;
    const plat::PropertyValue* title = entry.find("title");
    const plat::PropertyValue* icon = entry.find("iconUrl");
    return isShowableOrAbsent(title) && isShowableOrAbsent(icon) && (isShownText(title) || isShownText(icon));
}

// A feed worth keeping: an object whose "friendsList" has an entry the grid can show.
// Anything else (a cut-off answer, an error page, a list of the wrong kind, entries of the
// wrong types) would hide the grid that was shown, so the last good feed stays.
bool isUsableFeed(const std::string& text) {
    const std::optional<plat::PropertyValue> feed = plat::parseJSON(text);
    if (!feed || !feed->isDictionary()) return false;
    const plat::PropertyValue* friends = feed->find("friendsList");
    if (!friends || !friends->isArray()) return false;
    return std::any_of(friends->asArray().begin(), friends->asArray().end(), isShowableEntry);
}

// The most a grid image is shown at: the screen.
plat::ImageBox screenBox() {
    const plat::Size screen = plat::Device::screenSize();
    return plat::ImageBox::shownAt(screen.width, screen.height, plat::Device::screenScale());
}

void callIconLoad(AsyncHttpRequest& request) {
    AppsGridNews::sharedAppsGridNews().iconLoadCallback(request);
}

void callGridIconLoad(AsyncHttpRequest& request) {
    AppsGridNews::sharedAppsGridNews().gridIconLoadCallback(request);
}

} // namespace

AppsGridNews& AppsGridNews::sharedAppsGridNews() {
    std::unique_ptr<AppsGridNews>& shared = sharedSlot();
    if (!shared) shared.reset(new AppsGridNews());
    return *shared;
}

void AppsGridNews::resetSharedAppsGridNews() {
    std::unique_ptr<AppsGridNews>& shared = sharedSlot();
    if (shared) plat::RunLoop::main().cancelPreviousPerformRequests(shared.get());
    shared.reset();
}

AppsGridNews::AppsGridNews() {
    loadUsageTimeData();
}

std::string AppsGridNews::dataFilePath() {
    return plat::Paths::appendPathComponent(plat::Paths::documentsDirectory(), kGridFileName);
}

bool AppsGridNews::isWrittenInDocuments(std::string_view name) {
    return name == kGridFileName;
}

std::string AppsGridNews::imageCacheFilePath() {
    return plat::Paths::appendPathComponent(plat::Paths::documentsDirectory(), "GridCache");
}

AppsGridNews::Items AppsGridNews::getGridItems(bool update) {
    // Without the service's setting its stored feed is not used (it stays for when the setting
    // comes back): every address in it stays unasked, the house ads' and icons' included.
    std::optional<std::string> text;
    if (!serviceBaseAddress().empty()) text = plat::readRegularFile(dataFilePath(), kLargestFeedFile);
    const Items items = processJSON(text.value_or("{}"));
    // Only a feed with items is ever stored, so a file that gives none (cut off, too large,
    // not a regular file) is no feed, whatever its date says.
    storedFeedGivesItems_ = !items.empty();
    if (update) updateGridItemsIfNeeded(storedFeedGivesItems_);
    // No notice while a request sent in the last seconds is under way: its answer posts one.
    if (!lastDateCheck_ || std::fabs(plat::now() - *lastDateCheck_) > kNoticeQuietTime)
        postGridHasBeenLoadedNotification();
    return items;
}

void AppsGridNews::updateGridItemsIfNeeded(bool feedKept) {
    const std::optional<double> updated = FileLib::getFileModificationDate(dataFilePath());
    const double now = plat::now();
    const bool stale = !feedKept || !updated || std::fabs(now - *updated) > kCacheLifetime;
    const bool allowed = !lastDateCheck_ || std::fabs(now - *lastDateCheck_) >= kRequestGuard;
    if (stale && allowed) updateGridItems();
}

void AppsGridNews::updateGridItems() {
    const std::string base = serviceBaseAddress();
    const Text scheme = AppsGridItem::getAppURLScheme();
    if (base.empty() || !scheme) return;
    const bool tablet = plat::Device::isTablet() || isIPad();
    const std::string url = createNewsUrlWithParams(
        base + (tablet ? "/rest/yabblers/v1/iPad/" : "/rest/yabblers/v1/iPhone/"), *scheme);
    lastDateCheck_ = plat::now();
    AsyncHttpRequest* request = AsyncHttpRequest::initWithStringURL(url);
    request->setCallbackSelector(
        [](AsyncHttpRequest& done) { AppsGridNews::sharedAppsGridNews().updateGridItemsCallback(done); },
        nullptr);
    if (!request->sendRequest()) usageTimeGridUpdateFailure();
}

void AppsGridNews::updateGridItemsCallback(AsyncHttpRequest& request) {
    if (!request.isHTTPSuccess()) {
        usageTimeGridUpdateFailure();
        return;
    }
    // The server has the usage report whatever the body holds; only a usable feed replaces
    // the one kept, and its time restarts the day clock.
    if (const std::optional<std::string> text = request.getDataAsString(); text && isUsableFeed(*text)) {
        plat::Paths::ensureDocumentsDirectory();
        if (plat::writeFileAtomically(dataFilePath(), *text)) FileLib::touchFile(dataFilePath());
    }
    const Items items = getGridItems(false);
    for (const std::shared_ptr<AppsGridItem>& item : items)
        fetchGridImageIfMissing(item->iconURL(), callIconLoad);
    getGridItemButtonImage(items);
    usageTimeGridUpdateSuccess();
    postGridHasBeenLoadedNotification();
}

AppsGridNews::Items AppsGridNews::processJSON(const std::string& text) {
    Items items;
    const Text ownScheme = AppsGridItem::getAppURLScheme();
    const std::optional<plat::PropertyValue> feed = plat::parseJSON(text);
    if (!feed || !feed->isDictionary()) return items;

    if (const plat::PropertyValue* friends = feed->find("friendsList"); friends && friends->isArray()) {
        for (const plat::PropertyValue& entry : friends->asArray()) {
            if (!isShowableEntry(entry)) continue;
            const Text friendId = textValue(entry, "friendId");
            std::shared_ptr<AppsGridItem> item = AppsGridItem::initWithAppDeviceUrl(*friendId + "://");
            item->setPositionInGrid(positionValue(entry.find("position")));
            item->setTitle(textValue(entry, "title"));
            item->setDescription(textValue(entry, "description"));
            item->setAppStoreURL(textValue(entry, "storeUrl"));
            item->setIconURL(textValue(entry, "iconUrl"));
            item->setAppGridButtonUrl(textValue(entry, "gridButtonUrl"));
            item->setPrice(priceValue(entry.find("price")));
            if (ownScheme && *friendId == *ownScheme) {
                item->setPositionInGrid(-100);
                item->setGiftIconEnabled(true);
            }
            items.push_back(std::move(item));
        }
    }

    const plat::PropertyValue* providers = feed->find("adProviderPriority");
    adProvidersList_ = providers ? std::optional<plat::PropertyValue>(*providers) : std::nullopt;
    const Text appCircle = textValue(*feed, "useAppCircle");
    appCircleEnabled_ = appCircle && lowercase(*appCircle) == "true";
    tapJoyEnabled_ = false;
    if (const Text offers = textValue(*feed, "offersProvider")) {
        const std::string provider = lowercase(*offers);
        if (provider == "tapjoy") {
            tapJoyEnabled_ = true;
            appCircleEnabled_ = false;
        } else if (provider == "flurry") {
            appCircleEnabled_ = true;
        }
    }
    my_WAN_IP_ = textValue(*feed, "ip");
    fbLikeLink_ = textValue(*feed, "fbl");
    appStoreGiftUrl_ = textValue(*feed, "giftUrl");

    std::stable_sort(items.begin(), items.end(),
                     [](const auto& a, const auto& b) { return a->comparePositions(*b) < 0; });
    return items;
}

plat::ImageRef AppsGridNews::getGridItemButtonImage(const Items& items) {
    Text url;
    for (const std::shared_ptr<AppsGridItem>& item : items)
        if (item->isThisAppItem() && item->appGridButtonUrl()) url = item->appGridButtonUrl();
    for (auto it = items.begin(); !url && it != items.end(); ++it)
        url = (*it)->appGridButtonUrl();
    if (!url) return nullptr;
    return getGridImage(getRetinaImageUrl(*url, false), callGridIconLoad);
}

plat::ImageRef AppsGridNews::getGridImage(const Text& url, AsyncHttpRequest::Callback callbackSelector,
                                          std::shared_ptr<void> callbackTarget,
                                          const std::optional<plat::ImageBox>& box) {
    if (!url) return nullptr;
    const std::string folder = imageCacheFilePath();
    if (const std::optional<std::string> bytes = URLCacheFolder::read(folder, *url)) {
        try {
            return plat::decodeImageData(bytes->data(), bytes->size(), URLCacheFolder::fileNameForURL(*url),
                                         box.value_or(screenBox()));
        } catch (const plat::ImageError&) {
            // Kept before it was checked, or damaged since: fetched again like a missing one.
            URLCacheFolder::remove(folder, *url);
        }
    }
    plat::Paths::ensureDocumentsDirectory();
    URLCacheFolder::ensureFolder(folder);
    if (callbackSelector) sendGridImageRequest(*url, std::move(callbackSelector), std::move(callbackTarget));
    return nullptr;
}

void AppsGridNews::fetchGridImageIfMissing(const Text& url, AsyncHttpRequest::Callback callbackSelector) {
    if (!url) return;
    const std::string folder = imageCacheFilePath();
    if (URLCacheFolder::contains(folder, *url)) return;
    plat::Paths::ensureDocumentsDirectory();
    URLCacheFolder::ensureFolder(folder);
    sendGridImageRequest(*url, std::move(callbackSelector), nullptr);
}

void AppsGridNews::sendGridImageRequest(const std::string& url, AsyncHttpRequest::Callback callbackSelector,
                                        std::shared_ptr<void> callbackTarget) {
    AsyncHttpRequest* request = AsyncHttpRequest::initWithStringURL(url);
    request->setMaximumBodyBytes(kGridImageByteLimit);
    request->setCallbackSelector(std::move(callbackSelector), std::move(callbackTarget));
    request->sendRequest();
}

bool AppsGridNews::storeGridImage(AsyncHttpRequest& request) {
    if (!request.isHTTPSuccess() || !request.receivedData()) return false;
    const std::string& bytes = *request.receivedData();
    try {
        // An error page, a JSON answer or a picture over the decoder's limit would stay in the
        // cache for ever and the cell blank: only a picture the decoder takes is kept (one
        // whose pixels then fail is dropped when read, and fetched again).
        plat::checkImageHeader(bytes.data(), bytes.size(), request.urlStr());
    } catch (const plat::ImageError&) {
        return false;
    }
    return URLCacheFolder::write(imageCacheFilePath(), request.urlStr(), bytes);
}

void AppsGridNews::iconLoadCallback(AsyncHttpRequest& request) {
    storeGridImage(request);
}

void AppsGridNews::gridIconLoadCallback(AsyncHttpRequest& request) {
    if (!storeGridImage(request) || !delegate_) return;
    // The delegate is asked when the call is due, so one cleared meanwhile is not called.
    plat::RunLoop::main().performAfterDelay(this, "gridIconIsAvailable", {}, kGridIconNoticeDelay, [this] {
        if (delegate_) delegate_->gridIconIsAvailable();
    });
}

std::string AppsGridNews::serviceBaseAddress() {
    std::string base = plat::Settings::shared().string(kServiceBaseURLSetting).value_or("");
    while (!base.empty() && base.back() == '/')
        base.pop_back();
    return base;
}

std::string AppsGridNews::getRetinaImageUrl(const std::string& url, bool isAppIcon) {
    return isRetinaDisplay() ? retinaImageUrl(url, isAppIcon) : url;
}

std::string AppsGridNews::retinaImageUrl(const std::string& url, bool isAppIcon) {
    const std::string key = isAppIcon ? "57" : "60";
    const std::string replacement = isAppIcon ? "114" : "120";
    const size_t slash = url.rfind('/');
    const size_t start = slash == std::string::npos ? 0 : slash + 1;
    std::string name = url.substr(start);
    if (name.find(key) == std::string::npos) return url;
    for (size_t at = name.find(key); at != std::string::npos; at = name.find(key, at + replacement.size()))
        name.replace(at, key.size(), replacement);
    return url.substr(0, start) + name;
}

bool AppsGridNews::isRetinaDisplay() {
    return plat::Device::screenScale() == 2.0;
}

bool AppsGridNews::isIPad() {
    return lowercase(plat::Device::modelIdentifier()).find("ipad") != std::string::npos;
}

void AppsGridNews::postGridHasBeenLoadedNotification() {
    plat::NotificationCenter::defaultCenter().post(kGridHasBeenLoadedNotification);
}

std::string AppsGridNews::getFileLastUpdatedTime(const std::string& path) {
    const std::optional<double> date = FileLib::getFileModificationDate(path);
    if (!date) return "0";
    char text[64];
    std::snprintf(text, sizeof text, "%.0f", *date);
    return text;
}

QVURLUtils::QueryDictionary AppsGridNews::genericUrlParameters() const {
    std::string model = plat::Device::modelIdentifier();
    if (model.empty()) model = "f";
    return {{"v", AppsGridItem::getAppVersion().value_or("")},
            {"iapu", std::string("0")},
            {"model", model},
            {"did", plat::deviceIdentifier()},
            {"os", plat::Device::systemVersion()}};
}

std::string AppsGridNews::createQueryStringFromDict(const QVURLUtils::QueryDictionary* dict) const {
    if (!dict) {
        const QVURLUtils::QueryDictionary generic = genericUrlParameters();
        return QVURLUtils::createQueryStringFromDict(generic);
    }
    return QVURLUtils::createQueryStringFromDict(dict);
}

std::string AppsGridNews::createNewsUrlByAddingStdParams(const std::string& url) const {
    return url + "&" + createQueryStringFromDict(nullptr);
}

std::string AppsGridNews::createNewsUrlWithParams(const std::string& baseUrl, const std::string& appName) {
    QVURLUtils::QueryDictionary params = genericUrlParameters();
    params.emplace_back("appname", appName);
    params.emplace_back("ut", std::int64_t(getUserUsageTimeForUrl()));
    // A file that gives no feed is named as none, so the answer is a whole feed to replace it
    // rather than nothing new since its date.
    params.emplace_back("last_update", storedFeedGivesItems_ ? getFileLastUpdatedTime(dataFilePath()) : "0");
    return baseUrl + "?" + createQueryStringFromDict(&params);
}

void AppsGridNews::loadUsageTimeData() {
    plat::UserDefaults& defaults = plat::UserDefaults::standard();
    usageTimeCurrent_ = double(defaults.integerForKey(kUsageCurrentKey));
    usageTimePrevious_ = double(defaults.integerForKey(kUsagePreviousKey));
    usageTimeStartTime_ = plat::now();
}

void AppsGridNews::updateUsageTime(bool save) {
    const double now = plat::now();
    usageTimeCurrent_ += now - usageTimeStartTime_;
    usageTimeStartTime_ = now;
    if (save) saveUsageTimeData();
}

void AppsGridNews::saveUsageTimeData() {
    plat::UserDefaults& defaults = plat::UserDefaults::standard();
    defaults.setInteger(std::int64_t(usageTimeCurrent_), kUsageCurrentKey);
    defaults.setInteger(std::int64_t(usageTimePrevious_), kUsagePreviousKey);
    defaults.synchronize();
}

void AppsGridNews::resetUsageTimeStartTime() {
    usageTimeStartTime_ = plat::now();
}

int32_t AppsGridNews::getUserUsageTimeForUrl() {
    // A report that failed is sent again as it was.
    if (usageTimePrevious_ != 0.0) return wholeSeconds(usageTimePrevious_);
    updateUsageTime(false);
    return wholeSeconds(usageTimeCurrent_);
}

void AppsGridNews::resetUsageTimeData() {
    usageTimeCurrent_ = 0.0;
    usageTimeStartTime_ = plat::now();
    saveUsageTimeData();
}

void AppsGridNews::usageTimeGridUpdateSuccess() {
    usageTimePrevious_ = 0.0;
    resetUsageTimeData();
}

void AppsGridNews::usageTimeGridUpdateFailure() {
    if (usageTimePrevious_ != 0.0) return;
    usageTimePrevious_ = usageTimeCurrent_;
    resetUsageTimeData();
}
