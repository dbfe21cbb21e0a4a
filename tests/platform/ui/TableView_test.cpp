#include "platform/ui/TableView.h"
#include "tests/platform/ui/ScreenFixture.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

using namespace plat;
using uitest::Screen;

namespace {

// Numbered rows: every tenth one is a "header" row with cells of its own kind.
class Rows : public TableViewDataSource, public TableViewDelegate {
  public:
    int rows = 100;
    int made = 0;
    int reused = 0;
    std::vector<IndexPath> selected;

    int tableViewNumberOfRowsInSection(TableView&, int) override { return rows; }
    std::shared_ptr<TableViewCell> tableViewCellForRowAtIndexPath(TableView& table,
                                                                  const IndexPath& path) override {
        const std::string kind = path.row % 10 == 0 ? "header" : "row";
        auto cell = table.dequeueReusableCellWithIdentifier(kind);
        if (cell) {
            ++reused;
            EXPECT_EQ(cell->reuseIdentifier(), kind);
            EXPECT_FALSE(cell->isSelected()) << "prepared for reuse";
        } else {
            ++made;
            cell = std::make_shared<TableViewCell>(TableViewCellStyle::Default, kind);
        }
        cell->textLabel()->setText(kind + " " + std::to_string(path.row));
        return cell;
    }
    void tableViewDidSelectRowAtIndexPath(TableView&, const IndexPath& path) override {
        selected.push_back(path);
    }
};

std::set<std::string> shownTexts(const TableView& table) {
    std::set<std::string> texts;
    for (TableViewCell* cell : table.visibleCells())
        texts.insert(cell->textLabel()->text());
    return texts;
}

TEST(TableViews, CellsThatScrollAwayAreReused) {
    Screen screen;
    Rows rows;
    auto table = std::make_shared<TableView>(Rect(0, 20, 320, 440)); // ten rows of 44
    table->setDataSource(&rows);
    table->setDelegate(&rows);
    screen.window->addSubview(table);
    Screen::app().layoutIfNeeded();

    EXPECT_EQ(table->visibleCells().size(), 10u);
    EXPECT_EQ(rows.made, 10);
    EXPECT_EQ(table->contentSize().height, 4400);

    // A whole screen further: the ten cells come back with new rows, none is made.
    table->setContentOffset({0, 440});
    EXPECT_EQ(rows.made, 10);
    EXPECT_EQ(rows.reused, 10);
    EXPECT_EQ(shownTexts(*table), (std::set<std::string>{"header 10", "row 11", "row 12", "row 13", "row 14",
                                                         "row 15", "row 16", "row 17", "row 18", "row 19"}));
    ASSERT_NE(table->cellForRowAtIndexPath({0, 12}), nullptr);
    EXPECT_EQ(table->cellForRowAtIndexPath({0, 12})->frame(), Rect(0, 88, 320, 44));
    EXPECT_EQ(table->cellForRowAtIndexPath({0, 5}), nullptr);

    // Half a row: eleven rows show, and the one extra cell is the only new one.
    table->setContentOffset({0, 462});
    EXPECT_EQ(table->visibleCells().size(), 11u);
    EXPECT_EQ(rows.made, 11);

    // Scrolling past the end stops at the last row.
    table->setContentOffset({0, 99999});
    EXPECT_EQ(table->contentOffset().y, 3960);
    EXPECT_EQ(table->cellForRowAtIndexPath({0, 99})->frame().maxY(), 440);
    EXPECT_LE(rows.made, 13); // a few more "header" cells at most
}

TEST(TableViews, DragScrollsAndTapSelects) {
    Screen screen;
    Rows rows;
    auto table = std::make_shared<TableView>(Rect(0, 20, 320, 440));
    table->setDataSource(&rows);
    table->setDelegate(&rows);
    screen.window->addSubview(table);
    Screen::app().layoutIfNeeded();

    screen.drag({{160, 400}, {160, 395}, {160, 300}, {160, 180}});
    EXPECT_EQ(table->contentOffset().y, 215); // the first 5 points only decide it is a drag
    EXPECT_TRUE(rows.selected.empty());

    screen.tap({160, 20 + 10}); // content y 225: row 5
    ASSERT_EQ(rows.selected.size(), 1u);
    EXPECT_EQ(rows.selected[0], (IndexPath{0, 5}));
    EXPECT_EQ(table->indexPathForSelectedRow(), (IndexPath{0, 5}));
    EXPECT_TRUE(table->cellForRowAtIndexPath({0, 5})->isSelected());

    rows.rows = 3;
    table->reloadData();
    EXPECT_EQ(table->contentOffset().y, 0);
    EXPECT_EQ(table->visibleCells().size(), 3u);
    EXPECT_FALSE(table->indexPathForSelectedRow()); // row 5 is gone
}

} // namespace
