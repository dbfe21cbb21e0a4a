#pragma once
// The grid screen: the maker's other applications from the grid feed as a scrolling table
// of icons, three to a row, each with its title; a close button. Presented modally by the
// main screen, which hears appGridDidClose once the screen has dismissed itself. The entry
// of this application may carry a gift button: the store's gift page, or a tell-a-friend
// mail written in the mail composer (feed texts are escaped before they go into its HTML).
// Every step sends an analytics event. Main thread.
//
// Interface files "AppsGridController" (phone) and "AppsGridControllerIpad" (tablet):
// outlets tableView, btnClose, lblTitle, imgBackImage; action closeGrid.
#include "online/grid/AppsGridItem.h"
#include "online/grid/AppsGridItemView.h"
#include "platform/services/MailComposeViewController.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"

#include <array>
#include <memory>
#include <string>
#include <vector>

class AppsGridControllerDelegate {
  public:
    virtual ~AppsGridControllerDelegate() = default;
    // The grid screen has dismissed itself.
    virtual void appGridDidClose() {}
};

// One row of the grid: three item views side by side.
class AppsGridRowCell : public plat::TableViewCell {
  public:
    static constexpr const char* kReuseIdentifier = "Cell";

    static std::shared_ptr<AppsGridRowCell> initWithStyle(plat::TableViewCellStyle style,
                                                          const std::string& reuseIdentifier,
                                                          AppsGridItemViewDelegate* delegate);
    // Item view i shows item i, or nothing when there are fewer.
    void setItems(const std::vector<std::shared_ptr<AppsGridItem>>& items);
    static double heightForRow();

    const std::array<std::shared_ptr<AppsGridItemView>, 3>& itemViews() const { return itemViews_; }

  private:
    AppsGridRowCell(plat::TableViewCellStyle style, const std::string& reuseIdentifier)
        : plat::TableViewCell(style, reuseIdentifier) {}

    std::array<std::shared_ptr<AppsGridItemView>, 3> itemViews_;
};

class AppsGridController : public plat::ViewController,
                           public plat::MailComposeViewControllerDelegate,
                           public plat::TableViewDataSource,
                           public plat::TableViewDelegate,
                           public AppsGridItemViewDelegate {
  public:
    using Items = std::vector<std::shared_ptr<AppsGridItem>>;
    static constexpr double kMailDismissDelay = 0.5;
    static constexpr const char* kCannotSendMessage =
        "Cannot send email, you do not have configured mail client";

    // Sends "ButtonShowGrid" and reads the grid's items once.
    static std::shared_ptr<AppsGridController> init();
    ~AppsGridController() override;

    const Items& gridItems() const { return gridItems_; }
    void setGridItems(Items items);
    const std::shared_ptr<plat::TableView>& tableView() const { return tableView_; }
    // The table the rows go into; the one it replaces is let go of.
    void setTableView(std::shared_ptr<plat::TableView> table);
    AppsGridControllerDelegate* delegate() const { return delegate_; }
    void setDelegate(AppsGridControllerDelegate* delegate) { delegate_ = delegate; }
    // The picture behind the table (the characters' resting pose, which the main screen
    // hands in: this library sits below the animations').
    void setBackImage(plat::ImageRef image) { backImage_ = std::move(image); }

    // Dismisses the screen, then tells the delegate.
    void closeGrid() override;
    void sendTellAFriendEmail(const std::shared_ptr<AppsGridItem>& item) override;
    void mailComposeController(plat::MailComposeViewController& controller, plat::MailComposeResult result,
                               const std::optional<plat::MailComposeError>& error) override;
    void sendMailDismissMailDialog();
    // The tell-a-friend mail's HTML body; every feed text in it is escaped.
    static std::string tellAFriendBody(const AppsGridItem& item);

    int tableViewNumberOfRowsInSection(plat::TableView& table, int section) override;
    std::shared_ptr<plat::TableViewCell> tableViewCellForRowAtIndexPath(plat::TableView& table,
                                                                        const plat::IndexPath& path) override;
    std::optional<double> tableViewHeightForRowAtIndexPath(plat::TableView& table,
                                                           const plat::IndexPath& path) override;

    void bindInterface(plat::InterfaceBindings& bindings) override;
    void viewDidLoad() override;
    void viewDidUnload() override;
    bool shouldAutorotateToInterfaceOrientation(plat::InterfaceOrientation orientation) const override;

    plat::Button* btnClose() const { return btnClose_.get(); }
    plat::Label* lblTitle() const { return lblTitle_.get(); }
    plat::ImageView* imgBackImage() const { return imgBackImage_.get(); }

  private:
    explicit AppsGridController(std::string nibName) : plat::ViewController(std::move(nibName)) {}
    void connectTable();
    void disconnectTable();

    Items gridItems_;
    std::shared_ptr<plat::TableView> tableView_;
    std::shared_ptr<plat::Button> btnClose_;
    std::shared_ptr<plat::Label> lblTitle_;
    std::shared_ptr<plat::ImageView> imgBackImage_;
    AppsGridControllerDelegate* delegate_ = nullptr;
    plat::ImageRef backImage_;
};
