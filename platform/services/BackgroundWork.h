#pragma once
// Work the services do off the main thread (copying a video, talking to a mail server)
// whose result comes back on the main run loop.
//
// Gives: `work` run on a thread of its own, then `done` posted to the run loop that was
// the main one at the call. The loop knows the work is under way (external work), so a
// virtual loop does not move its clock past it and a headless run stays the same on
// every run. Threads are joined by waitForBackgroundWork (tests) and at exit.
// Leaves out: cancelling, progress, a pool or limit of threads, results passed back
// (`done` captures what it needs).
#include <functional>

namespace plat {

void runInBackground(std::function<void()> work, std::function<void()> done);
// Blocks until every work started so far has run and posted its `done`.
void waitForBackgroundWork();

} // namespace plat
