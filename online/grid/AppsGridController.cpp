/*
 * Runs the grid screen: a table whose rows each show three grid items, plus the tell-a-friend mail
 * flow. init picks the tablet or phone interface and reads the items once. The table is wired to
 * this controller only after the view has loaded, and setTableView, viewDidUnload and the
 * destructor unhook it again so the table keeps no pointer back to this controller. Row count and
 * row contents are both derived from gridItems_ in groups of three. Mail results are shown in an
 * alert, and the composer is dismissed after kMailDismissDelay, except when sending failed.
 */
#include "online/grid/AppsGridController.h"

#include "online/ZIZodureduv.h"
#include "online/grid/AppsGridNews.h"
#include "platform/foundation/Device.h"
#include "platform/foundation/MarkupText.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Localization.h"

#include <algorithm>

namespace {

// Size of one item view and of one row; a row holds three item views side by side.
struct RowLayout {
    double itemWidth;
    double height;
};

// Tablets get 180x134 per item and phones 107x96, chosen again on every call from the device kind.
const RowLayout& rowLayout() {
    static const RowLayout tablet{180, 134};
    static const RowLayout phone{107, 96};
    return plat::Device::isTablet() ? tablet : phone;
}

void showAlert(const std::string& title, const std::string& message) {
    // Only the title is localized here; callers pass messages that they have already localized.
    plat::AlertView::create(plat::localizedString(title), message, nullptr, plat::localizedString("OK"))
        ->show();
}

} // namespace

// ---- The row cell ----

std::shared_ptr<AppsGridRowCell> AppsGridRowCell::initWithStyle(plat::TableViewCellStyle style,
                                                                const std::string& reuseIdentifier,
                                                                AppsGridItemViewDelegate* delegate) {
    // The constructor is private, so cells come only from this factory, which also builds the
    // three item views.
    std::shared_ptr<AppsGridRowCell> cell(new AppsGridRowCell(style, reuseIdentifier));
    // The screen's picture shows between the icons.
    cell->setBackgroundColor(plat::Color::clear());
    cell->contentView()->setBackgroundColor(plat::Color::clear());
    const RowLayout& l = rowLayout();
    // Item view i sits at x = i * itemWidth, e.g. at 0, 107 and 214 on a phone.
    for (size_t i = 0; i < cell->itemViews_.size(); ++i) {
        cell->itemViews_[i] =
            AppsGridItemView::initWithFrame(plat::Rect(double(i) * l.itemWidth, 0, l.itemWidth, l.height));
        cell->itemViews_[i]->setDelegate(delegate);
        cell->contentView()->addSubview(cell->itemViews_[i]);
    }
    return cell;
}

void AppsGridRowCell::setItems(const std::vector<std::shared_ptr<AppsGridItem>>& items) {
    for (size_t i = 0; i < itemViews_.size(); ++i)
        itemViews_[i]->setGridItem(i < items.size() ? items[i] : nullptr);
}

double AppsGridRowCell::heightForRow() {
    return rowLayout().height;
}

// ---- The controller ----

std::shared_ptr<AppsGridController> AppsGridController::init() {
    std::shared_ptr<AppsGridController> controller(
        new AppsGridController(plat::Device::isTablet() ? "AppsGridControllerIpad" : "AppsGridController"));
    ZIZodureduv::event(AnalyticsEvents::kButtonShowGrid);
    // The items are read once here; later feed changes reach the screen only through setGridItems.
    controller->setGridItems(AppsGridNews::sharedAppsGridNews().getGridItems());
    return controller;
}

AppsGridController::~AppsGridController() {
    // Pending composer dismissals capture this, so they are cancelled before the controller goes.
    plat::RunLoop::main().cancelPreviousPerformRequests(this);
    disconnectTable();
}

void AppsGridController::setTableView(std::shared_ptr<plat::TableView> table) {
    // Setting the same table again does nothing and does not reload it.
    if (table == tableView_) return;
    disconnectTable();
    tableView_ = std::move(table);
    // Before the view loads, the table is only stored; viewDidLoad connects it later.
    if (tableView_ && isViewLoaded()) connectTable();
}

void AppsGridController::connectTable() {
    // A clear background and no separators let the back image show through the rows.
    tableView_->setBackgroundColor(plat::Color::clear());
    tableView_->setSeparatorStyle(plat::TableViewCellSeparatorStyle::None);
    tableView_->setDataSource(this);
    tableView_->setDelegate(this);
    tableView_->setRowHeight(AppsGridRowCell::heightForRow());
    tableView_->reloadData();
}

// A table that may outlive the controller keeps no pointer to it.
void AppsGridController::disconnectTable() {
    if (!tableView_) return;
    tableView_->setDataSource(nullptr);
    tableView_->setDelegate(nullptr);
}

void AppsGridController::setGridItems(Items items) {
    gridItems_ = std::move(items);
    // Without a table the items are only stored; the next connectTable reloads them.
    if (tableView_) tableView_->reloadData();
}

void AppsGridController::bindInterface(plat::InterfaceBindings& bindings) {
    // These outlet and action names must match those in the interface files.
    bindings.outlet("tableView", &tableView_);
    bindings.outlet("btnClose", &btnClose_);
    bindings.outlet("lblTitle", &lblTitle_);
    bindings.outlet("imgBackImage", &imgBackImage_);
    bindings.action("closeGrid", [this] { closeGrid(); });
}

void AppsGridController::viewDidLoad() {
    ViewController::viewDidLoad();
    lblTitle_->setText("Yabblers Collection");
    btnClose_->setTitle("Close");
    // backImage_ must be set before the view loads, since a later setBackImage does not reach
    // imgBackImage_.
    imgBackImage_->setImage(backImage_);
    // Unlike setTableView, this connects without a null check, so the tableView outlet must be
    // bound.
    connectTable();
}

void AppsGridController::viewDidUnload() {
    // The table is unhooked before its reference is dropped, and then every outlet is released.
    disconnectTable();
    tableView_.reset();
    lblTitle_.reset();
    btnClose_.reset();
    imgBackImage_.reset();
    ViewController::viewDidUnload();
}

bool AppsGridController::shouldAutorotateToInterfaceOrientation(
    plat::InterfaceOrientation orientation) const {
    // Tablets allow both portrait orientations; phones allow only upright portrait.
    if (plat::Device::isTablet())
        return orientation == plat::InterfaceOrientation::Portrait ||
               orientation == plat::InterfaceOrientation::PortraitUpsideDown;
    return orientation == plat::InterfaceOrientation::Portrait;
}

int AppsGridController::tableViewNumberOfRowsInSection(plat::TableView&, int) {
    // Rounds up: e.g. 7 items give (7 + 2) / 3 = 3 rows, the last holding one item, and 0 items
    // give 0 rows.
    return int((gridItems_.size() + 2) / 3);
}

std::shared_ptr<plat::TableViewCell>
AppsGridController::tableViewCellForRowAtIndexPath(plat::TableView& table, const plat::IndexPath& path) {
    std::shared_ptr<AppsGridRowCell> cell = std::dynamic_pointer_cast<AppsGridRowCell>(
        table.dequeueReusableCellWithIdentifier(AppsGridRowCell::kReuseIdentifier));
    if (!cell)
        cell = AppsGridRowCell::initWithStyle(plat::TableViewCellStyle::Default,
                                              AppsGridRowCell::kReuseIdentifier, this);
    // Row r shows items 3r to 3r+2, cut at the end of the list; e.g. row 2 of 7 items shows only
    // item 6.
    const size_t first = size_t(path.row) * 3;
    const size_t end = std::min(first + 3, gridItems_.size());
    // A row past the end gets an empty list, which clears all three views.
    cell->setItems(first < end ? Items(gridItems_.begin() + long(first), gridItems_.begin() + long(end))
                               : Items{});
    // Taps are handled by the item views, so the row itself shows no selection.
    cell->setSelectionStyle(plat::TableViewCellSelectionStyle::None);
    return cell;
}

std::optional<double> AppsGridController::tableViewHeightForRowAtIndexPath(plat::TableView&,
                                                                           const plat::IndexPath&) {
    return AppsGridRowCell::heightForRow();
}

void AppsGridController::closeGrid() {
    ZIZodureduv::event(AnalyticsEvents::kButtonCloseGrid);
    // The held reference keeps the controller alive through its own dismissal until the delegate
    // has been told.
    const std::shared_ptr<plat::ViewController> keep = shared_from_this();
    dismissModalViewController(true);
    if (delegate_) delegate_->appGridDidClose();
}

std::string AppsGridController::tellAFriendBody(const AppsGridItem& item) {
    // Missing fields become empty strings, and each is escaped before it goes into the HTML, so
    // feed text cannot add markup.
    const std::string icon = plat::escapeMarkup(item.iconURL().value_or(""));
    const std::string title = plat::escapeMarkup(item.title().value_or(""));
    const std::string store = plat::escapeMarkup(item.appStoreURL().value_or(""));
    return "<p><img src=\"" + icon + "\">" + title + "</p><p><a href=\"" + store + "\">" + store + "</a></p>";
}

void AppsGridController::sendTellAFriendEmail(const std::shared_ptr<AppsGridItem>& item) {
    ZIZodureduv::event(AnalyticsEvents::kGridTellAFriendClick);
    // Without mail the user is told why, and no composer is made.
    if (!plat::MailComposeViewController::canSendMail()) {
        showAlert("Error", plat::localizedString(kCannotSendMessage) + "\n\n" +
                               plat::MailComposeViewController::whyMailCannotBeSent());
        return;
    }
    std::shared_ptr<plat::MailComposeViewController> composer = plat::MailComposeViewController::create();
    composer->setMailComposeDelegate(this);
    composer->setSubject("Check out " + item->getLongAppTitle().value_or(""));
    composer->setMessageBody(tellAFriendBody(*item), true);
    // Tablets show the composer as a form sheet; phones flip over to it.
    if (plat::Device::isTablet())
        composer->setModalPresentationStyle(plat::ModalPresentationStyle::FormSheet);
    else
        composer->setModalTransitionStyle(plat::ModalTransitionStyle::FlipHorizontal);
    presentModalViewController(composer, true);
}

void AppsGridController::mailComposeController(plat::MailComposeViewController&,
                                               plat::MailComposeResult result,
                                               const std::optional<plat::MailComposeError>& error) {
    switch (result) {
    case plat::MailComposeResult::Sent:
        ZIZodureduv::event(AnalyticsEvents::kGridTellAFriendEmailSent);
        showAlert("Info", plat::localizedString("Mail was sent."));
        break;
    case plat::MailComposeResult::Saved:
        showAlert("Info", plat::localizedString("Mail was saved to drafts folder."));
        break;
    case plat::MailComposeResult::Failed:
        // The composer stays with what the user typed, to send again, save or cancel.
        showAlert("Error", plat::localizedString("Mail was not sent. Error:") + " " +
                               (error ? error->localizedDescription : std::string()));
        // Returning here skips the delayed dismissal below.
        return;
    case plat::MailComposeResult::Cancelled:
        break;
    }
    // Sent, Saved and Cancelled all dismiss the composer after kMailDismissDelay seconds.
    plat::RunLoop::main().performAfterDelay(this, "sendMailDismissMailDialog", {}, kMailDismissDelay,
                                            [this] { sendMailDismissMailDialog(); });
}

void AppsGridController::sendMailDismissMailDialog() {
    // Does nothing when no modal controller is shown by then.
    if (modalViewController()) dismissModalViewController(false);
}
