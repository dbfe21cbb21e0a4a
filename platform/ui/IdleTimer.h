#pragma once
// Where the application's idle-timer switch takes effect. On the phone, disabling the idle
// timer keeps the device from dimming and locking while the user watches a long operation;
// on the desktop a backend inhibits the screen saver instead (backends/sdl_screensaver),
// and headless runs and tests keep a record of the switch (IdleTimerRecord).
//
// Gives: the backend interface Application::setIdleTimerBackend takes, and the record.
// Leaves out: dimming the screen itself, the idle timer's length (the desktop's own).
#include "platform/foundation/Clock.h"

#include <vector>

namespace plat {

class IdleTimerBackend {
  public:
    virtual ~IdleTimerBackend() = default;
    // The switch changed (and once when the backend is installed): while `disabled`, the
    // screen must stay on.
    virtual void setIdleTimerDisabled(bool disabled) = 0;
};

// Every change of the switch with the time it happened (plat::now()). Main thread.
class IdleTimerRecord final : public IdleTimerBackend {
  public:
    struct Change {
        double time;
        bool disabled;
    };
    void setIdleTimerDisabled(bool disabled) override { changes_.push_back({now(), disabled}); }
    const std::vector<Change>& changes() const { return changes_; }
    // The screen is kept on now.
    bool isScreenKeptOn() const { return !changes_.empty() && changes_.back().disabled; }

  private:
    std::vector<Change> changes_;
};

} // namespace plat
