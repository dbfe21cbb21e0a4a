#pragma once
// One application of the grid of the maker's other applications: its store page, its own
// URL, its icon, its title, its price and its place in the grid. The grid data builds one
// per feed entry; the news client makes one to ask whether an application is installed.
// Main thread.
#include "platform/graphics/Image.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

class AppsGridItem {
  public:
    // Feed values of the wrong kind arrive as nothing: every URL operation then does
    // nothing and answers false.
    using Text = std::optional<std::string>;

    // An item with that device URL (scheme + "://"); everything else empty.
    static std::shared_ptr<AppsGridItem> initWithAppDeviceUrl(Text appDeviceURL);

    const Text& appStoreURL() const { return appStoreURL_; }
    void setAppStoreURL(Text value) { appStoreURL_ = std::move(value); }
    const Text& appDeviceURL() const { return appDeviceURL_; }
    void setAppDeviceURL(Text value) { appDeviceURL_ = std::move(value); }
    const Text& appGridButtonUrl() const { return appGridButtonUrl_; }
    void setAppGridButtonUrl(Text value) { appGridButtonUrl_ = std::move(value); }
    // Stored already rewritten for high-density screens (as an application icon).
    const Text& iconURL() const { return iconURL_; }
    void setIconURL(const Text& value);
    const plat::ImageRef& iconImage() const { return iconImage_; }
    // Images carry no scale on this platform: the grid decodes icons to their cell's size.
    void setIconImage(plat::ImageRef image) { iconImage_ = std::move(image); }
    float price() const { return price_; }
    void setPrice(float value) { price_ = value; }
    int32_t positionInGrid() const { return positionInGrid_; }
    void setPositionInGrid(int32_t value) { positionInGrid_ = value; }
    const Text& title() const { return title_; }
    void setTitle(Text value) { title_ = std::move(value); }
    const Text& description() const { return description_; }
    void setDescription(Text value) { description_ = std::move(value); }
    const std::optional<double>& releaseDate() const { return releaseDate_; }
    void setReleaseDate(std::optional<double> value) { releaseDate_ = value; }
    bool giftIconEnabled() const { return giftIconEnabled_; }
    // A negative price keeps the gift button off.
    void setGiftIconEnabled(bool value) { giftIconEnabled_ = value && !(price_ < 0.0f); }

    bool isFreeApp() const;
    // -1, 0 or 1 as this item's position is smaller than, equal to or larger than the other's.
    int comparePositions(const AppsGridItem& other) const;
    // The desktop has a handler for the device URL's scheme.
    bool isAppInstalled() const;
    bool isThisAppItem() const;
    bool openAppDeviceUrl() const;
    bool openAppStoreUrl() const;
    // The grid's gift link with this application's store id put in; see the .cpp.
    bool openAppStoreGiftUrl() const;
    // The gift link that openAppStoreGiftUrl opens, or nothing.
    Text appStoreGiftLink() const;
    // `description` when it is a non-empty text, else `title`.
    Text getLongAppTitle() const;

    // The first scheme of the first URL type of the information property list.
    static Text getAppURLScheme();
    static Text getAppVersion();

  private:
    AppsGridItem() = default;

    Text appStoreURL_;
    Text appDeviceURL_;
    Text appGridButtonUrl_;
    Text iconURL_;
    plat::ImageRef iconImage_;
    float price_ = 0.0f;
    int32_t positionInGrid_ = 0;
    Text title_;
    Text description_;
    std::optional<double> releaseDate_;
    bool giftIconEnabled_ = false;
};
