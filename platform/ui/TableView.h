#pragma once
// Table views: a vertically scrolling list of rows in sections, made of cells that the data
// source supplies and that scroll out of sight are kept for reuse.
//
// Gives: sections and rows from a data source, row heights (fixed, or from the delegate),
// cells only for the rows in sight, each cell that leaves the sight goes into a pool by
// its reuse identifier for dequeueReusableCellWithIdentifier (prepareForReuse runs when it
// is handed out again); scrolling by dragging a finger or by setting the content offset,
// and by the mouse wheel and drags that begin on a cell's controls (View); a tap on a row
// selects it and tells the delegate. A selected or pressed row is marked in the colour of
// its cell's selection style; a cell whose style is None keeps the background its owner
// gave it. Cells are laid out the first time the tree is laid out
// (Application::layoutIfNeeded) or at reloadData.
// Leaves out: section headers and footers, editing, insertion and deletion animations,
// index titles, deceleration and bouncing. Separators: a renderer draws a line under each
// row of a plain table unless the separator style is None.
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/View.h"

#include <compare>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace plat {

struct IndexPath {
    int section = 0;
    int row = 0;
    auto operator<=>(const IndexPath&) const = default;
};

enum class TableViewCellStyle { Default, Subtitle, Value1, Value2 };
enum class TableViewCellAccessory { None, DisclosureIndicator, DetailDisclosureButton, Checkmark };
enum class TableViewCellSelectionStyle { None, Blue, Gray };

class TableViewCell : public View {
  public:
    TableViewCell(TableViewCellStyle style, std::string reuseIdentifier);

    const std::string& reuseIdentifier() const { return reuseIdentifier_; }
    View* contentView() const { return contentView_.get(); }
    Label* textLabel() const { return textLabel_.get(); }
    Label* detailTextLabel() const { return detailTextLabel_.get(); } // nullptr in the default style
    ImageView* imageView() const { return imageView_.get(); }
    TableViewCellAccessory accessoryType() const { return accessory_; }
    void setAccessoryType(TableViewCellAccessory accessory);
    TableViewCellSelectionStyle selectionStyle() const { return selectionStyle_; }
    void setSelectionStyle(TableViewCellSelectionStyle style);
    bool isSelected() const { return selected_; }
    void setSelected(bool selected);
    bool isHighlighted() const { return highlighted_; }
    void setHighlighted(bool highlighted);

    // Runs when the table hands this cell out again; a subclass clears its content here.
    virtual void prepareForReuse();
    void layoutSubviews() override;

  private:
    void updateLook();

    TableViewCellStyle style_;
    // The background the owner set, put back when the mark of a selection goes.
    std::optional<Color> unmarkedBackground_;
    std::string reuseIdentifier_;
    std::shared_ptr<View> contentView_;
    std::shared_ptr<Label> textLabel_;
    std::shared_ptr<Label> detailTextLabel_;
    std::shared_ptr<ImageView> imageView_;
    TableViewCellAccessory accessory_ = TableViewCellAccessory::None;
    TableViewCellSelectionStyle selectionStyle_ = TableViewCellSelectionStyle::Blue;
    bool selected_ = false;
    bool highlighted_ = false;
};

class TableView;

// A declared protocol: both methods are required.
class TableViewDataSource {
  public:
    virtual ~TableViewDataSource() = default;
    virtual int numberOfSectionsInTableView(TableView&) { return 1; }
    virtual int tableViewNumberOfRowsInSection(TableView&, int section) = 0;
    virtual std::shared_ptr<TableViewCell> tableViewCellForRowAtIndexPath(TableView&, const IndexPath&) = 0;
};

class TableViewDelegate {
  public:
    virtual ~TableViewDelegate() = default;
    // No answer (the default) means the table's rowHeight.
    virtual std::optional<double> tableViewHeightForRowAtIndexPath(TableView&, const IndexPath&) {
        return std::nullopt;
    }
    virtual void tableViewWillDisplayCell(TableView&, TableViewCell&, const IndexPath&) {}
    virtual void tableViewDidSelectRowAtIndexPath(TableView&, const IndexPath&) {}
};

enum class TableViewStyle { Plain, Grouped };
enum class TableViewCellSeparatorStyle { None, SingleLine };

class TableView : public View {
  public:
    explicit TableView(const Rect& frame = Rect(), TableViewStyle style = TableViewStyle::Plain);

    TableViewDataSource* dataSource() const { return dataSource_; }
    void setDataSource(TableViewDataSource* dataSource);
    TableViewDelegate* delegate() const { return delegate_; }
    void setDelegate(TableViewDelegate* delegate);
    TableViewStyle style() const { return style_; }
    double rowHeight() const { return rowHeight_; }
    void setRowHeight(double height);
    TableViewCellSeparatorStyle separatorStyle() const { return separatorStyle_; }
    void setSeparatorStyle(TableViewCellSeparatorStyle style);
    bool allowsSelection() const { return allowsSelection_; }
    void setAllowsSelection(bool allows) { allowsSelection_ = allows; }

    // Asks the data source again and rebuilds the cells in sight.
    void reloadData();
    // A pooled cell with that identifier (prepared for reuse), or nullptr.
    std::shared_ptr<TableViewCell> dequeueReusableCellWithIdentifier(const std::string& identifier);

    int numberOfSections() const { return static_cast<int>(sections_.size()); }
    int numberOfRowsInSection(int section) const;
    // Content coordinates (the table's own coordinates plus the content offset).
    Rect rectForRowAtIndexPath(const IndexPath& path) const;
    // `point` in the table's own coordinates.
    std::optional<IndexPath> indexPathForRowAtPoint(Point point) const;
    TableViewCell* cellForRowAtIndexPath(const IndexPath& path) const; // only cells in sight
    std::vector<TableViewCell*> visibleCells() const;
    std::vector<IndexPath> indexPathsForVisibleRows() const;

    Point contentOffset() const { return contentOffset_; }
    void setContentOffset(Point offset, bool animated = false); // clamped to the content
    Size contentSize() const;
    void scrollToRowAtIndexPath(const IndexPath& path, bool animated = false);

    std::optional<IndexPath> indexPathForSelectedRow() const { return selected_; }
    void selectRowAtIndexPath(const IndexPath& path);
    void deselectRowAtIndexPath(const IndexPath& path, bool animated = false);

    bool scrollContentBy(double dy) override;
    bool canScrollContent() const override;

    void layoutSubviews() override;
    void touchesBegan(const TouchSet& touches, const Event& event) override;
    void touchesMoved(const TouchSet& touches, const Event& event) override;
    void touchesEnded(const TouchSet& touches, const Event& event) override;
    void touchesCancelled(const TouchSet& touches, const Event& event) override;

  private:
    struct Section {
        std::vector<double> tops; // content y of each row
        std::vector<double> heights;
    };
    void loadRows();
    void tile();
    void enqueue(std::shared_ptr<TableViewCell> cell);
    bool isLoaded() const { return !needsReload_; }

    TableViewDataSource* dataSource_ = nullptr;
    TableViewDelegate* delegate_ = nullptr;
    TableViewStyle style_;
    double rowHeight_ = 44.0;
    bool allowsSelection_ = true;
    TableViewCellSeparatorStyle separatorStyle_ = TableViewCellSeparatorStyle::SingleLine;
    bool needsReload_ = true;
    std::vector<Section> sections_;
    double contentHeight_ = 0.0;
    Point contentOffset_;
    std::map<IndexPath, std::shared_ptr<TableViewCell>> visible_;
    std::map<std::string, std::vector<std::shared_ptr<TableViewCell>>> reusePool_;
    std::optional<IndexPath> selected_;
    // The finger that scrolls or taps.
    const Touch* touch_ = nullptr;
    Point touchStart_;
    bool dragging_ = false;
    std::optional<IndexPath> pressed_;
};

} // namespace plat
