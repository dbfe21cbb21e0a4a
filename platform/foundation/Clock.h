#pragma once
// The one source of time for the whole program: seconds since 2001-01-01 00:00:00 UTC
// (the reference date of the phone platform, kept so stored dates stay comparable).
//
// Gives: a system clock (real mode) and a virtual clock that only moves when the
// virtual run loop advances it, one of them installed for the whole program. Nothing
// else in the program may read the system time. Leaves out: time zones and calendars,
// a monotonic clock for measuring (the system clock follows the wall clock), timers
// (the run loop's).
#include <atomic>

namespace plat {

// Seconds between 1970-01-01 (Unix epoch) and 2001-01-01.
inline constexpr double kReferenceDateUnixOffset = 978307200.0;

class Clock {
  public:
    virtual ~Clock() = default;
    virtual double now() const = 0;
};

class SystemClock final : public Clock {
  public:
    double now() const override;
};

// Moves only when told. Readable from any thread.
class VirtualClock final : public Clock {
  public:
    explicit VirtualClock(double start = 0.0) : time_(start) {}
    double now() const override { return time_.load(std::memory_order_acquire); }
    void set(double t) { time_.store(t, std::memory_order_release); }
    void advance(double seconds) { set(now() + seconds); }

  private:
    std::atomic<double> time_;
};

// The installed clock; the system clock unless something installed another.
Clock& currentClock();
// Installs `clock` (not owned) as the program's clock; nullptr restores the system clock.
void installClock(Clock* clock);
// Shorthand for currentClock().now().
double now();

} // namespace plat
