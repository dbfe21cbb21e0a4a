#pragma once
// The main screen's side of the grid of the maker's applications and of the news dialog:
// the grid button and its image, opening the grid (the screen pauses under it and resumes
// when it closes), and the news dialog shown over the screen.
//
// Threads: main thread, but for QuorvelNewsUpdate, which the news client calls on its
// own thread and which does nothing.
#include "online/grid/AppsGridController.h"
#include "online/grid/AppsGridNews.h"
#include "platform/foundation/PropertyValue.h"

#include <optional>

class MumbletViewController;

class GridAndNewsHost final : public AppsGridNewsDelegate, public AppsGridControllerDelegate {
  public:
    explicit GridAndNewsHost(MumbletViewController& screen);
    GridAndNewsHost(const GridAndNewsHost&) = delete;
    GridAndNewsHost& operator=(const GridAndNewsHost&) = delete;

    // The grid button's action: the grid 0.2 s later, unless a modal screen shows or a take records.
    void showGrid();
    // The grid screen when it holds at least two applications (else the screen is built).
    void showAppsGrid();
    // Drops a grid that the grid button asked for and that has not opened yet.
    void cancelPendingGridAnimation();
    void appGridDidClose() override;
    // The grid button's image has arrived: the button shows it and the ads get the grid's providers.
    void gridIconIsAvailable() override;
    // The grid button shows the grid data's button image; hidden while there is none.
    void setGridButton();

    void QuorvelNewsNewSplashScreenReady();
    void QuorvelNewsDidClose();
    // Nothing to do.
    void QuorvelNewsUpdate(const std::optional<plat::PropertyValue>& news);

  private:
    MumbletViewController& screen_;
};
