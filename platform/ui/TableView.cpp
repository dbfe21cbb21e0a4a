#include "platform/ui/TableView.h"

#include "platform/ui/Touch.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace plat {

namespace {

// A finger that moves further than this scrolls instead of tapping.
constexpr double kDragThreshold = 10.0;
constexpr Color kSelectedBlue = Color::rgba(0.02, 0.45, 0.90);

} // namespace

// ---- cells ----

TableViewCell::TableViewCell(TableViewCellStyle style, std::string reuseIdentifier)
    : View(Rect(0, 0, 320, 44)), style_(style), reuseIdentifier_(std::move(reuseIdentifier)) {
    setBackgroundColor(Color::white());
    contentView_ = std::make_shared<View>(bounds());
    imageView_ = std::make_shared<ImageView>();
    textLabel_ = std::make_shared<Label>();
    textLabel_->setFont(Font::boldSystemFont(style == TableViewCellStyle::Subtitle ? 18.0 : 20.0));
    contentView_->addSubview(imageView_);
    contentView_->addSubview(textLabel_);
    if (style != TableViewCellStyle::Default) {
        detailTextLabel_ = std::make_shared<Label>();
        detailTextLabel_->setFont(Font::systemFont(style == TableViewCellStyle::Subtitle ? 14.0 : 17.0));
        detailTextLabel_->setTextColor(style == TableViewCellStyle::Subtitle ? Color::gray(0.5)
                                                                             : Color::rgba(0.22, 0.33, 0.53));
        if (style == TableViewCellStyle::Value1) detailTextLabel_->setTextAlignment(TextAlignment::Right);
        contentView_->addSubview(detailTextLabel_);
    }
    addSubview(contentView_);
}

void TableViewCell::setAccessoryType(TableViewCellAccessory accessory) {
    if (accessory == accessory_) return;
    accessory_ = accessory;
    setNeedsLayout();
    changed();
}

void TableViewCell::setSelected(bool selected) {
    if (selected == selected_) return;
    selected_ = selected;
    updateLook();
}

void TableViewCell::setHighlighted(bool highlighted) {
    if (highlighted == highlighted_) return;
    highlighted_ = highlighted;
    updateLook();
}

void TableViewCell::setSelectionStyle(TableViewCellSelectionStyle style) {
    if (style == selectionStyle_) return;
    selectionStyle_ = style;
    updateLook();
}

// The mark covers the owner's background while the row is selected or pressed and gives it
// back afterwards; a cell without a selection style is never marked, so whatever its owner
// set (a clear cell over the screen's picture) stays.
void TableViewCell::updateLook() {
    const bool marked = (selected_ || highlighted_) && selectionStyle_ != TableViewCellSelectionStyle::None;
    if (!marked) {
        if (unmarkedBackground_) setBackgroundColor(*unmarkedBackground_);
        unmarkedBackground_.reset();
        return;
    }
    if (!unmarkedBackground_) unmarkedBackground_ = backgroundColor();
    setBackgroundColor(selectionStyle_ == TableViewCellSelectionStyle::Gray ? Color::gray(0.75)
                                                                            : kSelectedBlue);
}

void TableViewCell::prepareForReuse() {
    setSelected(false);
    setHighlighted(false);
}

void TableViewCell::layoutSubviews() {
    const double width = frame().size.width;
    const double height = frame().size.height;
    const double accessoryWidth = accessory_ == TableViewCellAccessory::None ? 0.0 : 30.0;
    contentView_->setFrame(Rect(0, 0, width - accessoryWidth, height));
    double x = 10.0;
    if (imageView_->image()) {
        const double side = height;
        imageView_->setFrame(Rect(0, 0, side, side));
        x = side + 10.0;
    } else {
        imageView_->setFrame(Rect());
    }
    const double textWidth = std::max(0.0, width - accessoryWidth - x - 10.0);
    switch (style_) {
    case TableViewCellStyle::Default:
        textLabel_->setFrame(Rect(x, 0, textWidth, height));
        break;
    case TableViewCellStyle::Subtitle:
        textLabel_->setFrame(Rect(x, 2, textWidth, height * 0.55));
        detailTextLabel_->setFrame(Rect(x, height * 0.55, textWidth, height * 0.4));
        break;
    case TableViewCellStyle::Value1:
    case TableViewCellStyle::Value2:
        textLabel_->setFrame(Rect(x, 0, textWidth / 2, height));
        detailTextLabel_->setFrame(Rect(x + textWidth / 2, 0, textWidth / 2, height));
        break;
    }
}

// ---- table ----

TableView::TableView(const Rect& frame, TableViewStyle style) : View(frame), style_(style) {
    setBackgroundColor(style == TableViewStyle::Grouped ? Color::rgba(0.77, 0.80, 0.85) : Color::white());
    setClipsToBounds(true);
}

void TableView::setDataSource(TableViewDataSource* dataSource) {
    dataSource_ = dataSource;
    needsReload_ = true;
    setNeedsLayout();
}

void TableView::setDelegate(TableViewDelegate* delegate) {
    delegate_ = delegate;
    needsReload_ = true;
    setNeedsLayout();
}

void TableView::setRowHeight(double height) {
    rowHeight_ = height;
    needsReload_ = true;
    setNeedsLayout();
}

void TableView::setSeparatorStyle(TableViewCellSeparatorStyle style) {
    if (style == separatorStyle_) return;
    separatorStyle_ = style;
    changed();
}

void TableView::reloadData() {
    needsReload_ = true;
    loadRows();
    tile();
}

void TableView::layoutSubviews() {
    if (needsReload_) loadRows();
    tile();
}

void TableView::loadRows() {
    needsReload_ = false;
    // Every cell in sight goes back to the pool; tile() asks for new ones.
    auto cells = std::move(visible_);
    visible_.clear();
    for (auto& [path, cell] : cells)
        enqueue(std::move(cell));

    sections_.clear();
    contentHeight_ = 0.0;
    if (!dataSource_) return;
    const int sectionCount = std::max(0, dataSource_->numberOfSectionsInTableView(*this));
    sections_.resize(static_cast<size_t>(sectionCount));
    for (int s = 0; s < sectionCount; ++s) {
        const int rows = std::max(0, dataSource_->tableViewNumberOfRowsInSection(*this, s));
        Section& section = sections_[static_cast<size_t>(s)];
        for (int r = 0; r < rows; ++r) {
            double height = rowHeight_;
            if (delegate_)
                if (auto answer = delegate_->tableViewHeightForRowAtIndexPath(*this, IndexPath{s, r}))
                    height = *answer;
            section.tops.push_back(contentHeight_);
            section.heights.push_back(height);
            contentHeight_ += height;
        }
    }
    if (selected_ &&
        (selected_->section >= sectionCount || selected_->row >= numberOfRowsInSection(selected_->section)))
        selected_.reset();
    setContentOffset(contentOffset_);
}

void TableView::tile() {
    if (needsReload_ || !dataSource_) return;
    const double top = contentOffset_.y;
    const double bottom = top + frame().size.height;
    const double width = frame().size.width;

    for (auto it = visible_.begin(); it != visible_.end();) {
        const Rect row = rectForRowAtIndexPath(it->first);
        if (row.maxY() <= top || row.minY() >= bottom) {
            enqueue(std::move(it->second));
            it = visible_.erase(it);
        } else {
            it->second->setFrame(Rect(0, row.origin.y - top, width, row.size.height));
            ++it;
        }
    }
    for (int s = 0; s < numberOfSections(); ++s) {
        const Section& section = sections_[static_cast<size_t>(s)];
        // The first row whose bottom lies below the top edge.
        auto first = std::upper_bound(section.tops.begin(), section.tops.end(), top);
        size_t r = first == section.tops.begin() ? 0 : static_cast<size_t>(first - section.tops.begin()) - 1;
        for (; r < section.tops.size() && section.tops[r] < bottom; ++r) {
            if (section.tops[r] + section.heights[r] <= top) continue;
            const IndexPath path{s, static_cast<int>(r)};
            if (visible_.count(path)) continue;
            auto cell = dataSource_->tableViewCellForRowAtIndexPath(*this, path);
            if (!cell) throw std::logic_error("table view: the data source gave no cell for a row");
            cell->setFrame(Rect(0, section.tops[r] - top, width, section.heights[r]));
            cell->setSelected(selected_ == path);
            if (delegate_) delegate_->tableViewWillDisplayCell(*this, *cell, path);
            addSubview(cell);
            cell->layoutIfNeeded();
            visible_.emplace(path, std::move(cell));
        }
    }
}

void TableView::enqueue(std::shared_ptr<TableViewCell> cell) {
    cell->removeFromSuperview();
    if (!cell->reuseIdentifier().empty()) reusePool_[cell->reuseIdentifier()].push_back(std::move(cell));
}

std::shared_ptr<TableViewCell> TableView::dequeueReusableCellWithIdentifier(const std::string& identifier) {
    auto it = reusePool_.find(identifier);
    if (it == reusePool_.end() || it->second.empty()) return nullptr;
    auto cell = std::move(it->second.back());
    it->second.pop_back();
    cell->prepareForReuse();
    return cell;
}

int TableView::numberOfRowsInSection(int section) const {
    if (section < 0 || section >= numberOfSections()) return 0;
    return static_cast<int>(sections_[static_cast<size_t>(section)].tops.size());
}

Rect TableView::rectForRowAtIndexPath(const IndexPath& path) const {
    if (path.row < 0 || path.row >= numberOfRowsInSection(path.section)) return Rect();
    const Section& section = sections_[static_cast<size_t>(path.section)];
    const auto r = static_cast<size_t>(path.row);
    return Rect(0, section.tops[r], frame().size.width, section.heights[r]);
}

std::optional<IndexPath> TableView::indexPathForRowAtPoint(Point point) const {
    const double y = point.y + contentOffset_.y;
    for (int s = 0; s < numberOfSections(); ++s) {
        const Section& section = sections_[static_cast<size_t>(s)];
        auto after = std::upper_bound(section.tops.begin(), section.tops.end(), y);
        if (after == section.tops.begin()) continue;
        const auto r = static_cast<size_t>(after - section.tops.begin()) - 1;
        if (y < section.tops[r] + section.heights[r]) return IndexPath{s, static_cast<int>(r)};
    }
    return std::nullopt;
}

TableViewCell* TableView::cellForRowAtIndexPath(const IndexPath& path) const {
    auto it = visible_.find(path);
    return it == visible_.end() ? nullptr : it->second.get();
}

std::vector<TableViewCell*> TableView::visibleCells() const {
    std::vector<TableViewCell*> cells;
    for (const auto& [path, cell] : visible_)
        cells.push_back(cell.get());
    return cells;
}

std::vector<IndexPath> TableView::indexPathsForVisibleRows() const {
    std::vector<IndexPath> paths;
    for (const auto& [path, cell] : visible_)
        paths.push_back(path);
    return paths;
}

Size TableView::contentSize() const {
    return Size{frame().size.width, contentHeight_};
}

void TableView::setContentOffset(Point offset, bool) {
    const double maxY = std::max(0.0, contentHeight_ - frame().size.height);
    offset.x = 0.0;
    offset.y = std::clamp(offset.y, 0.0, maxY);
    if (offset == contentOffset_) return;
    contentOffset_ = offset;
    tile();
    changed();
}

bool TableView::scrollContentBy(double dy) {
    const double before = contentOffset_.y;
    setContentOffset(Point{0, before + dy});
    return contentOffset_.y != before;
}

bool TableView::canScrollContent() const {
    return contentHeight_ > frame().size.height;
}

void TableView::scrollToRowAtIndexPath(const IndexPath& path, bool animated) {
    if (needsReload_) loadRows();
    setContentOffset(rectForRowAtIndexPath(path).origin, animated);
}

void TableView::selectRowAtIndexPath(const IndexPath& path) {
    if (selected_) deselectRowAtIndexPath(*selected_);
    selected_ = path;
    if (TableViewCell* cell = cellForRowAtIndexPath(path)) cell->setSelected(true);
}

void TableView::deselectRowAtIndexPath(const IndexPath& path, bool) {
    if (selected_ == path) selected_.reset();
    if (TableViewCell* cell = cellForRowAtIndexPath(path)) cell->setSelected(false);
}

void TableView::touchesBegan(const TouchSet& touches, const Event&) {
    if (touch_ || touches.empty()) return;
    touch_ = touches.front();
    touchStart_ = touch_->locationInView(this);
    dragging_ = false;
    pressed_ = allowsSelection_ ? indexPathForRowAtPoint(touchStart_) : std::nullopt;
    if (pressed_)
        if (TableViewCell* cell = cellForRowAtIndexPath(*pressed_)) cell->setHighlighted(true);
}

void TableView::touchesMoved(const TouchSet& touches, const Event&) {
    if (!touch_ || std::find(touches.begin(), touches.end(), touch_) == touches.end()) return;
    const Point now = touch_->locationInView(this);
    const Point before = touch_->previousLocationInView(this);
    if (!dragging_) {
        // Measured from where the finger came down; the first move past the threshold scrolls.
        if (std::abs(now.y - touchStart_.y) < kDragThreshold &&
            std::abs(now.x - touchStart_.x) < kDragThreshold)
            return;
        dragging_ = true;
        if (pressed_)
            if (TableViewCell* cell = cellForRowAtIndexPath(*pressed_)) cell->setHighlighted(false);
        pressed_.reset();
    }
    setContentOffset(Point{0, contentOffset_.y - (now.y - before.y)});
}

void TableView::touchesEnded(const TouchSet& touches, const Event&) {
    if (!touch_ || std::find(touches.begin(), touches.end(), touch_) == touches.end()) return;
    touch_ = nullptr;
    if (!pressed_) return;
    const IndexPath path = *pressed_;
    pressed_.reset();
    if (TableViewCell* cell = cellForRowAtIndexPath(path)) cell->setHighlighted(false);
    selectRowAtIndexPath(path);
    if (delegate_) delegate_->tableViewDidSelectRowAtIndexPath(*this, path);
}

void TableView::touchesCancelled(const TouchSet& touches, const Event&) {
    if (!touch_ || std::find(touches.begin(), touches.end(), touch_) == touches.end()) return;
    touch_ = nullptr;
    if (pressed_)
        if (TableViewCell* cell = cellForRowAtIndexPath(*pressed_)) cell->setHighlighted(false);
    pressed_.reset();
    dragging_ = false;
}

} // namespace plat
