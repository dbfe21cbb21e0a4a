# litehtml 0.6, the version the web view's table measure (platform/ui/backends/litehtml/
# TableGrids.cpp) follows: it places a table's cells by 0.6's rules, ahead of litehtml, to
# refuse a page before litehtml builds a grid too large. Another version may place cells,
# or keep its grids, differently, so it stops the configure.
#
# litehtml installs no version file (Debian's liblitehtml-dev 0.6 has a CMake config only,
# and no pkg-config file; 0.5 and before had no config at all), so the version is told by
# what the measure relies on: 0.6's table grid kept in html_tag, its row and cell
# iterators and its character type, which 0.7 moved into its render tree or dropped.
find_package(litehtml CONFIG QUIET)
if(NOT litehtml_FOUND)
  message(FATAL_ERROR "litehtml 0.6 was not found (Debian: liblitehtml-dev 0.6): the web view "
    "lays its pages out with it.")
endif()
if(DEFINED litehtml_VERSION AND NOT litehtml_VERSION VERSION_EQUAL 0.6)
  message(FATAL_ERROR "litehtml ${litehtml_VERSION} was found at ${litehtml_DIR}, but the web "
    "view's table measure (platform/ui/backends/litehtml/TableGrids.cpp) follows litehtml 0.6's "
    "placement of table cells: install litehtml 0.6 (Debian: liblitehtml-dev 0.6).")
endif()
# Checked again when another litehtml is named.
if(NOT JIB_LITEHTML_CHECKED_DIR STREQUAL litehtml_DIR)
  unset(JIB_LITEHTML_IS_0_6 CACHE)
  set(JIB_LITEHTML_CHECKED_DIR "${litehtml_DIR}" CACHE INTERNAL "")
endif()
include(CheckCXXSourceCompiles)
include(CMakePushCheckState)
cmake_push_check_state(RESET)
set(CMAKE_REQUIRED_LIBRARIES litehtml)
set(CMAKE_REQUIRED_QUIET ON)
check_cxx_source_compiles([[
#include <litehtml/litehtml.h>
#include <litehtml/iterators.h>
#include <memory>
struct Grid : litehtml::html_tag {
    static constexpr std::unique_ptr<litehtml::table_grid> litehtml::html_tag::*grid = &Grid::m_grid;
};
int main() {
    litehtml::go_inside_table groups;
    litehtml::table_rows_selector rows;
    litehtml::table_cells_selector cells;
    litehtml::table_grid grid;
    const litehtml::tchar_t* none = "";
    return grid.rows_count() + grid.cols_count() + int(grid.is_rowspanned(0, 0)) + int(*none);
}
]] JIB_LITEHTML_IS_0_6)
cmake_pop_check_state()
if(NOT JIB_LITEHTML_IS_0_6)
  unset(JIB_LITEHTML_IS_0_6 CACHE)
  message(FATAL_ERROR "The litehtml found at ${litehtml_DIR} is not version 0.6: it lacks 0.6's "
    "table grid (html_tag::m_grid, table_grid, the table iterators), whose placement of cells "
    "the web view's table measure (platform/ui/backends/litehtml/TableGrids.cpp) follows. "
    "Install litehtml 0.6 (Debian: liblitehtml-dev 0.6).")
endif()
