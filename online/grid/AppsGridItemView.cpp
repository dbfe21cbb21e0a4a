/*
 * Runs one cell of the grid. initWithFrame builds the icon button, title label and check mark from
 * a phone or tablet layout. setGridItem then fills them from an item, taking the icon from
 * AppsGridNews's cache or starting a download. When the download ends, the image is read back from
 * that cache. showIcon rounds the icon's corners pixel by pixel. Taps pass an event to
 * ZIZodureduv, then open the device URL, the store URL or the gift link, or ask the delegate for
 * the mail.
 */
#include "online/grid/AppsGridItemView.h"

#include "online/ZIZodureduv.h"
#include "online/grid/AppsGridNews.h"
#include "platform/foundation/Device.h"
#include "platform/ui/ImageNamed.h"

#include <algorithm>
#include <cmath>

namespace {

struct ItemLayout {
    plat::Point mark; // the check mark's and the gift button's top-left corner
    plat::Rect icon;
    plat::Rect label;
    plat::Font font;
};

const ItemLayout& itemLayout() {
    static const ItemLayout tablet{
        {108, 0}, {0, 9, 180, 72}, {0, 84, 180, 20}, plat::Font::boldSystemFont(15)};
    static const ItemLayout phone{
        {64.2, 0}, {0, 9, 107, 57}, {0, 69, 107, 16}, plat::Font::boldSystemFont(12)};
    // Both layouts are built once; the device decides on each call which one is used.
    return plat::Device::isTablet() ? tablet : phone;
}

// An image view or button at `origin`, the size of its image.
plat::Rect sizedTo(const plat::ImageRef& image, plat::Point origin) {
    return plat::Rect(origin.x, origin.y, image ? image->width() : 0, image ? image->height() : 0);
}

// How much of the pixel at (x, y) lies inside a rectangle of w x h pixels with corners of
// radius r, sampled 4 x 4.
double coverage(int x, int y, int w, int h, double r) {
    int inside = 0;
    for (int sy = 0; sy < 4; ++sy)
        for (int sx = 0; sx < 4; ++sx) {
            const double px = x + (sx + 0.5) / 4, py = y + (sy + 0.5) / 4;
            const double cx = std::clamp(px, r, w - r), cy = std::clamp(py, r, h - r);
            // For pixel (0, 0) with r = 10, the first sample is (0.125, 0.125) and its nearest
            // point is (10, 10): 9.875² + 9.875² ≈ 195 > 100, so it is outside. All 16 samples are
            // outside, and the coverage is 0.
            if ((px - cx) * (px - cx) + (py - cy) * (py - cy) <= r * r) ++inside;
        }
    return inside / 16.0;
}

} // namespace

plat::ImageRef roundedCornerImage(const plat::ImageRef& image, double radius) {
    if (!image || image->isEmpty()) return image;
    const int w = image->width(), h = image->height();
    const double r = std::min({radius, w / 2.0, h / 2.0});
    if (r <= 0) return image;
    // The pixels are written into a new Image object, not into the one passed in, which the item
    // keeps and showIcon rounds again.
    auto rounded = std::make_shared<plat::Image>(*image);
    uint32_t* pixels = rounded->mutablePixels();
    const int reach = int(std::ceil(r));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Only the four corner squares of side reach are tested. For a 114 x 114 image with r
            // = 20, that is 1600 of its 12996 pixels.
            if ((x >= reach && x < w - reach) || (y >= reach && y < h - reach)) continue;
            const double keep = coverage(x, y, w, h, r);
            if (keep >= 1.0) continue;
            // Premultiplied pixels: every channel scales with the coverage.
            plat::Rgba c = plat::unpackPixel(pixels[size_t(y) * size_t(w) + size_t(x)]);
            // Scaling alpha together with colour keeps each pixel valid premultiplied.
            c = {uint8_t(std::lround(c.r * keep)), uint8_t(std::lround(c.g * keep)),
                 uint8_t(std::lround(c.b * keep)), uint8_t(std::lround(c.a * keep))};
            pixels[size_t(y) * size_t(w) + size_t(x)] = plat::packPixel(c);
        }
    return rounded;
}

std::shared_ptr<AppsGridItemView> AppsGridItemView::initWithFrame(const plat::Rect& frame) {
    // The view is created inside a shared_ptr because setGridItem calls shared_from_this.
    std::shared_ptr<AppsGridItemView> view(new AppsGridItemView(frame));
    view->build();
    return view;
}

void AppsGridItemView::build() {
    const ItemLayout& l = itemLayout();
    setBackgroundColor(plat::Color::clear());
    setClipsToBounds(true);

    const plat::ImageRef check = plat::imageNamed("check25.png");
    imgCheck_ = std::make_shared<plat::ImageView>(sizedTo(check, l.mark));
    imgCheck_->setImage(check);

    iconButton_ = plat::Button::buttonWithType(plat::ButtonType::Custom);
    iconButton_->setFrame(l.icon);
    // The icon keeps its proportions in the wide button, as the platform's button image does.
    iconButton_->setContentMode(plat::ContentMode::AspectFit);
    iconButton_->addAction(plat::ControlEvent::TouchUpInside, [this] { iconSelected(); });

    iconLabel_ = std::make_shared<plat::Label>(l.label);
    iconLabel_->setOpaque(false);
    iconLabel_->setBackgroundColor(plat::Color::clear());
    iconLabel_->setTextColor(plat::Color::gray(0.5));
    iconLabel_->setTextAlignment(plat::TextAlignment::Center);
    iconLabel_->setFont(l.font);
    iconLabel_->setNumberOfLines(1);

    addSubview(iconButton_);
    addSubview(iconLabel_);
    // Added last, the check mark draws over the icon; a gift button added later draws above both.
    addSubview(imgCheck_);
}

void AppsGridItemView::setGridItem(std::shared_ptr<AppsGridItem> item) {
    if (!item) {
        iconLabel_->setText("");
        iconButton_->setImage(nullptr);
        setHidden(true);
        return;
    }
    gridItem_ = std::move(item);
    showIcon();
    // A cached icon comes back decoded at once. Otherwise a request is sent and nullptr returns,
    // which setIconImage ignores.
    if (!gridItem_->iconImage()) {
        std::shared_ptr<AppsGridItemView> self =
            std::static_pointer_cast<AppsGridItemView>(shared_from_this());
        // The request keeps this view alive until it has called back.
        setIconImage(AppsGridNews::getGridImage(
            gridItem_->iconURL(), [self](AsyncHttpRequest& request) { self->iconLoadCallback(request); },
            self, iconBox()));
    }
    iconLabel_->setText(gridItem_->title().value_or(""));
    const bool gift = gridItem_->giftIconEnabled();
    // The check mark shows only for an installed application without a gift button.
    imgCheck_->setHidden(!(gridItem_->isAppInstalled() && !gift));
    if (gift && !giftButton_) {
        // The image is chosen only when the button is made; later items reuse that button with the
        // same image.
        const bool mail = gridItem_->isFreeApp() || !AppsGridNews::sharedAppsGridNews().appStoreGiftUrl();
        const plat::ImageRef image = plat::imageNamed(mail ? "mail.png" : "gift.png");
        giftButton_ = plat::Button::buttonWithType(plat::ButtonType::Custom);
        giftButton_->setFrame(sizedTo(image, itemLayout().mark));
        giftButton_->addAction(plat::ControlEvent::TouchUpInside, [this] { giftIconSelected(); });
        giftButton_->setImage(image);
        addSubview(giftButton_);
    }
    // A reused cell hides a gift button made for an earlier item.
    if (giftButton_) giftButton_->setHidden(!gift);
    setHidden(false);
}

void AppsGridItemView::setIconImage(plat::ImageRef image) {
    if (!image || !gridItem_) return;
    gridItem_->setIconImage(std::move(image));
    showIcon();
}

void AppsGridItemView::showIcon() {
    const plat::ImageRef& icon = gridItem_->iconImage();
    if (!icon || icon->isEmpty()) {
        iconButton_->setImage(icon);
        return;
    }
    // The corners are cut at 10 points of the size the icon is shown at.
    const plat::Rect& frame = iconButton_->frame();
    // For a 107 x 57 button and a 114 x 114 icon: min(0.94, 0.5) = 0.5. That gives a radius of 10
    // / 0.5 = 20 pixels, which shows as 10 points.
    const double shown = std::min(frame.width() / icon->width(), frame.height() / icon->height());
    iconButton_->setImage(roundedCornerImage(icon, kIconCornerRadius / shown));
}

void AppsGridItemView::iconLoadCallback(AsyncHttpRequest& request) {
    // The answer is stored in the cache first. The read below passes no callback, so it cannot
    // start another request.
    AppsGridNews::sharedAppsGridNews().iconLoadCallback(request);
    // The view may show another item by now.
    if (!request.isHTTPSuccess() || !gridItem_ || gridItem_->iconURL() != request.urlStr() ||
        gridItem_->iconImage())
        return;
    // The item is rechecked first: the URL must still match and no icon may be set yet, since the
    // cell may have been given another item.
    setIconImage(AppsGridNews::getGridImage(gridItem_->iconURL(), nullptr, nullptr, iconBox()));
}

plat::ImageBox AppsGridItemView::iconBox() const {
    const plat::Size& shown = iconButton_->frame().size;
    // Points times the screen scale: a 107 x 57 button on a 2x screen asks for 214 x 114 pixels.
    return plat::ImageBox::shownAt(shown.width, shown.height, plat::Device::screenScale());
}

void AppsGridItemView::iconSelected() {
    if (!gridItem_) return;
    namespace events = AnalyticsEvents;
    if (gridItem_->isThisAppItem()) {
        ZIZodureduv::eventWithArgs(events::kGridIcon, {{events::kAppName, iconLabel_->text()},
                                                       {events::kAppLocation, events::kOnDevice}});
        // The entry for this application closes the grid instead of opening anything.
        if (delegate_) delegate_->closeGrid();
        return;
    }
    const bool installed = gridItem_->isAppInstalled();
    ZIZodureduv::eventWithArgs(events::kGridIcon,
                               {{events::kAppName, iconLabel_->text()},
                                {events::kAppLocation, installed ? events::kOnDevice : events::kInStore}});
    if (installed)
        gridItem_->openAppDeviceUrl();
    else
        gridItem_->openAppStoreUrl();
}

void AppsGridItemView::giftIconSelected() {
    if (!gridItem_) return;
    if (!gridItem_->isFreeApp()) {
        ZIZodureduv::event(AnalyticsEvents::kGridGiftAnApp);
        // Only a paid application tries the store's gift page. A free one, or a failed gift link,
        // falls through to the mail.
        if (gridItem_->openAppStoreGiftUrl()) return;
    }
    openTellAFriendEMail();
}

bool AppsGridItemView::openTellAFriendEMail() {
    // False when there is no item, no store URL or no delegate; the delegate is then not asked.
    if (!gridItem_ || !gridItem_->appStoreURL() || !delegate_) return false;
    delegate_->sendTellAFriendEmail(gridItem_);
    return true;
}
