#pragma once
// One cell of the grid screen: an application's icon (rounded corners) with its title
// below, the check mark of an installed application and, for this application's own entry,
// the gift button. Tapping the icon opens the application (installed) or its store page;
// the gift button opens the store's gift page, or the tell-a-friend mail for a free
// application or when no gift page can be opened. Main thread.
#include "online/grid/AppsGridItem.h"
#include "online/net/AsyncHttpRequest.h"
#include "platform/graphics/ImageBox.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/View.h"

#include <memory>

class AppsGridItemViewDelegate {
  public:
    virtual ~AppsGridItemViewDelegate() = default;
    virtual void sendTellAFriendEmail(const std::shared_ptr<AppsGridItem>& /*item*/) {}
    virtual void closeGrid() {}
};

class AppsGridItemView : public plat::View {
  public:
    static constexpr double kIconCornerRadius = 10.0;

    static std::shared_ptr<AppsGridItemView> initWithFrame(const plat::Rect& frame);

    const std::shared_ptr<AppsGridItem>& gridItem() const { return gridItem_; }
    // No item: the view empties and hides.
    void setGridItem(std::shared_ptr<AppsGridItem> item);
    AppsGridItemViewDelegate* delegate() const { return delegate_; }
    void setDelegate(AppsGridItemViewDelegate* delegate) { delegate_ = delegate; }

    // Gives the image to the item and shows it, its corners rounded; nothing is ignored.
    void setIconImage(plat::ImageRef image);
    void iconLoadCallback(AsyncHttpRequest& request);
    void iconSelected();
    void giftIconSelected();
    // Asks the delegate for the mail when the item has a store URL; whether it asked.
    bool openTellAFriendEMail();

    plat::Button& iconButton() const { return *iconButton_; }
    plat::Label& iconLabel() const { return *iconLabel_; }
    plat::ImageView& imgCheck() const { return *imgCheck_; }
    // Made the first time an item with a gift button is shown.
    plat::Button* giftButton() const { return giftButton_.get(); }

  private:
    explicit AppsGridItemView(const plat::Rect& frame) : plat::View(frame) {}
    void build();
    // The item's icon on the button, its corners rounded; none empties the button.
    void showIcon();
    // The icon button's size in pixels: icons are decoded to it, never kept larger.
    plat::ImageBox iconBox() const;

    std::shared_ptr<AppsGridItem> gridItem_;
    std::shared_ptr<plat::Button> iconButton_;
    std::shared_ptr<plat::Button> giftButton_;
    std::shared_ptr<plat::Label> iconLabel_;
    std::shared_ptr<plat::ImageView> imgCheck_;
    AppsGridItemViewDelegate* delegate_ = nullptr;
};

// `image` with its corners cut round: `radius` in the image's pixels, edges antialiased.
plat::ImageRef roundedCornerImage(const plat::ImageRef& image, double radius);
