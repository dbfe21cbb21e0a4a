#include "platform/ui/Button.h"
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

// Rows made of a clear cell holding a wide button, as the grid's rows are: the screen's
// colour shows between the buttons.
class ButtonRows : public TableViewDataSource {
  public:
    int rows = 40;
    TableViewCellSelectionStyle style = TableViewCellSelectionStyle::None;
    std::vector<std::string> events; // "up 3", "cancel 3": the buttons' actions, by row

    int tableViewNumberOfRowsInSection(TableView&, int) override { return rows; }
    std::shared_ptr<TableViewCell> tableViewCellForRowAtIndexPath(TableView&,
                                                                  const IndexPath& path) override {
        auto cell = std::make_shared<TableViewCell>(TableViewCellStyle::Default, "");
        cell->setBackgroundColor(Color::clear());
        cell->setSelectionStyle(style);
        auto button = std::make_shared<Button>(ButtonType::Custom, Rect(10, 5, 300, 70));
        const int row = path.row;
        button->addAction(ControlEvent::TouchUpInside,
                          [this, row] { events.push_back("up " + std::to_string(row)); });
        button->addAction(ControlEvent::TouchCancel,
                          [this, row] { events.push_back("cancel " + std::to_string(row)); });
        cell->contentView()->addSubview(button);
        return cell;
    }
};

// A touch on a row whose cell has no selection style leaves the cell as its owner made it
// (a clear cell stays clear); a cell with a style is marked while pressed and selected and
// gets its own background back when deselected.
TEST(TableViews, ACellWithoutSelectionStyleKeepsItsOwnersBackground) {
    for (const auto style : {TableViewCellSelectionStyle::None, TableViewCellSelectionStyle::Blue}) {
        SCOPED_TRACE(style == TableViewCellSelectionStyle::None ? "none" : "blue");
        Screen screen;
        ButtonRows rows;
        rows.style = style;
        auto table = std::make_shared<TableView>(Rect(0, 0, 320, 480));
        table->setRowHeight(80);
        table->setDataSource(&rows);
        screen.window->addSubview(table);
        Screen::app().layoutIfNeeded();
        const TableViewCell& cell = *table->cellForRowAtIndexPath({0, 1});

        screen.touch(1, TouchPhase::Began, {5, 120}); // beside the button: the row itself
        const Color pressed = cell.backgroundColor();
        screen.touch(1, TouchPhase::Ended, {5, 120});
        const Color selected = cell.backgroundColor();
        ASSERT_EQ(table->indexPathForSelectedRow(), (IndexPath{0, 1}));
        table->deselectRowAtIndexPath({0, 1});
        EXPECT_EQ(cell.backgroundColor(), Color::clear()) << "the owner's background again";
        if (style == TableViewCellSelectionStyle::None) {
            EXPECT_EQ(pressed, Color::clear()) << "no mark while pressed";
            EXPECT_EQ(selected, Color::clear()) << "no mark once selected";
        } else {
            EXPECT_GT(pressed.b, 0.8) << "marked blue while pressed";
            EXPECT_EQ(selected, pressed) << "and while selected";
        }
    }
}

// As on a touch screen, a finger that comes down on a button inside a table and moves on
// scrolls the table, and the button hears the touch cancelled; a tap still presses the
// button. A table whose rows all fit leaves the finger to the button.
TEST(TableViews, ADragThatBeginsOnAButtonScrollsTheTableAndATapPressesIt) {
    Screen screen;
    ButtonRows rows;
    auto table = std::make_shared<TableView>(Rect(0, 0, 320, 480));
    table->setRowHeight(80);
    table->setDataSource(&rows);
    screen.window->addSubview(table);
    Screen::app().layoutIfNeeded();

    screen.drag({{160, 380}, {160, 375}, {160, 300}, {160, 100}});
    EXPECT_EQ(table->contentOffset().y, 275) << "the first 5 points only decide it is a drag";
    EXPECT_EQ(rows.events, (std::vector<std::string>{"cancel 4"}));
    EXPECT_FALSE(table->indexPathForSelectedRow());

    rows.events.clear();
    const double offset = table->contentOffset().y;
    screen.tap({160, 20}); // row 3's button
    EXPECT_EQ(table->contentOffset().y, offset);
    EXPECT_EQ(rows.events, (std::vector<std::string>{"up 3"}));

    // Four rows fit: nothing to scroll, the button keeps the finger.
    rows.rows = 4;
    rows.events.clear();
    table->reloadData();
    screen.drag({{160, 40}, {160, 60}, {160, 70}});
    EXPECT_EQ(table->contentOffset().y, 0);
    EXPECT_EQ(rows.events, (std::vector<std::string>{"up 0"}));
}

} // namespace
