/*
 * Holds one entry of the grid feed and answers questions about it: whether it is free, installed
 * or this application itself, and how to open it, its store page or its gift page. Every open goes
 * through opened, which treats a missing URL as failure. The application's own URL scheme and
 * version are read from the main bundle's info dictionary on each call.
 */
#include "online/grid/AppsGridItem.h"

#include "online/grid/AppsGridNews.h"
#include "platform/foundation/InfoDictionary.h"
#include "platform/services/URLOpener.h"

#include <algorithm>
#include <cctype>
#include <cmath>

namespace {

bool opened(const AppsGridItem::Text& url) {
    return url && plat::openURL(*url).opened;
}

// The position of the first "id=" in `text`, whatever its case.
size_t findIdKey(const std::string& text) {
    // Matches "id=" with i and d in either case, e.g. "ID=" or "Id="; the '=' must be literal.
    for (size_t i = 0; i + 3 <= text.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(text[i])) == 'i' &&
            std::tolower(static_cast<unsigned char>(text[i + 1])) == 'd' && text[i + 2] == '=')
            return i;
    return std::string::npos;
}

} // namespace

std::shared_ptr<AppsGridItem> AppsGridItem::initWithAppDeviceUrl(Text appDeviceURL) {
    std::shared_ptr<AppsGridItem> item(new AppsGridItem());
    item->appDeviceURL_ = std::move(appDeviceURL);
    return item;
}

void AppsGridItem::setIconURL(const Text& value) {
    // The URL is stored already rewritten by getRetinaImageUrl, and an empty value clears the
    // icon.
    iconURL_ = value ? Text(AppsGridNews::getRetinaImageUrl(*value, true)) : std::nullopt;
}

bool AppsGridItem::isFreeApp() const {
    // Any price within 0.00001 of zero counts as free.
    return std::fabs(price_) < 0.00001f;
}

int AppsGridItem::comparePositions(const AppsGridItem& other) const {
    if (positionInGrid_ < other.positionInGrid_) return -1;
    if (positionInGrid_ > other.positionInGrid_) return 1;
    return 0;
}

bool AppsGridItem::isAppInstalled() const {
    // An entry counts as installed when the scheme of appDeviceURL_ can be opened; without a URL
    // it never does.
    return appDeviceURL_ && plat::canOpenURLScheme(*appDeviceURL_);
}

bool AppsGridItem::isThisAppItem() const {
    const Text scheme = getAppURLScheme();
    return scheme && appDeviceURL_ == *scheme + "://";
}

bool AppsGridItem::openAppDeviceUrl() const {
    return opened(appDeviceURL_);
}

bool AppsGridItem::openAppStoreUrl() const {
    return opened(appStoreURL_);
}

AppsGridItem::Text AppsGridItem::appStoreGiftLink() const {
    const Text format = AppsGridNews::sharedAppsGridNews().appStoreGiftUrl();
    if (!format || !appStoreURL_) return std::nullopt;
    const size_t key = findIdKey(*appStoreURL_);
    // A store URL without an id parameter gives no gift link.
    if (key == std::string::npos) return std::nullopt;
    const size_t start = key + 3;
    const size_t end = appStoreURL_->find('&', start);
    // The id runs to the next '&' or to the end, e.g. "...?id=123&mt=8" gives "123".
    const std::string appId = appStoreURL_->substr(start, end == std::string::npos ? end : end - start);
    // The feed's text is a template, never a format: only its first "%@" is replaced and
    // every other character, '%' included, stays as it is.
    std::string link = *format;
    // A template without "%@" is returned unchanged.
    if (const size_t slot = link.find("%@"); slot != std::string::npos) link.replace(slot, 2, appId);
    return link;
}

bool AppsGridItem::openAppStoreGiftUrl() const {
    return opened(appStoreGiftLink());
}

AppsGridItem::Text AppsGridItem::getLongAppTitle() const {
    // A non-empty description wins; otherwise the title is returned, which may itself be absent.
    if (description_ && !description_->empty()) return description_;
    return title_;
}

AppsGridItem::Text AppsGridItem::getAppURLScheme() {
    const plat::PropertyValue info = plat::mainBundleInfoDictionary();
    const plat::PropertyValue* types = info.find("CFBundleURLTypes");
    // Only the first URL type and its first scheme are read; a missing or wrongly typed level at
    // either step gives nothing.
    if (!types || !types->isArray() || types->asArray().empty()) return std::nullopt;
    const plat::PropertyValue* schemes = types->asArray().front().find("CFBundleURLSchemes");
    if (!schemes || !schemes->isArray() || schemes->asArray().empty()) return std::nullopt;
    const plat::PropertyValue& scheme = schemes->asArray().front();
    return scheme.isString() ? Text(scheme.asString()) : std::nullopt;
}

AppsGridItem::Text AppsGridItem::getAppVersion() {
    const plat::PropertyValue info = plat::mainBundleInfoDictionary();
    const plat::PropertyValue* version = info.find("CFBundleVersion");
    return version && version->isString() ? Text(version->asString()) : std::nullopt;
}
