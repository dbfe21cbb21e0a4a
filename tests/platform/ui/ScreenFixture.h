#pragma once
// A key window on fresh program-wide state with a virtual main loop, and helpers that
// play touches into it the way a front end does.
#include "platform/foundation/Device.h"
#include "platform/ui/Accelerometer.h"
#include "platform/ui/Application.h"
#include "platform/ui/Window.h"
#include "tests/support/ProgramState.h"

#include <memory>
#include <vector>

namespace uitest {

class Screen {
  public:
    explicit Screen(bool tablet = false) {
        plat::Device::setTablet(tablet);
        window = std::make_shared<plat::Window>();
        window->makeKeyAndVisible();
    }

    static plat::Application& app() { return plat::Application::sharedApplication(); }

    void touch(uint64_t finger, plat::TouchPhase phase, plat::Point at) {
        app().sendTouches({{finger, phase, at}});
    }
    void tap(plat::Point at, uint64_t finger = 1) {
        touch(finger, plat::TouchPhase::Began, at);
        loop.runFor(0.05);
        touch(finger, plat::TouchPhase::Ended, at);
    }
    // Down at the first point, moving through the others, up at the last.
    void drag(const std::vector<plat::Point>& path, uint64_t finger = 1) {
        touch(finger, plat::TouchPhase::Began, path.front());
        for (size_t i = 1; i < path.size(); ++i) {
            loop.runFor(0.05);
            touch(finger, plat::TouchPhase::Moved, path[i]);
        }
        touch(finger, plat::TouchPhase::Ended, path.back());
    }
    // The centre of `view` in window coordinates.
    static plat::Point centreOf(const plat::View& view) {
        const plat::Rect r = view.convertRectTo(view.bounds(), nullptr);
        return plat::Point{r.midX(), r.midY()};
    }

    testenv::ProgramState loop;
    std::shared_ptr<plat::Window> window;
};

} // namespace uitest
