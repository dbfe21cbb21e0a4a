// The export runs on the sharing screen's worker thread while the main thread runs its loop:
// every progress report is handled on the main thread, and the export waits for each.
#include "tests/recording/ExportTakeFixture.h"
#include "tests/recording/VideoProbe.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

using exportfixture::ExportTake;
using exportfixture::Progress;

TEST(VideoExportThreads, ProgressReachesTheMainThreadWhileTheExportRunsOnAWorker) {
    for (bool mp4 : {true, false}) {
        SCOPED_TRACE(mp4);
        ExportTake t(mp4);
        t.record(2.0);
        Progress progress; // checks that each report arrives on the loop's thread
        std::atomic<bool> done{false};
        std::thread worker([&] {
            t.take().writeFilesForVideoEncoding(&progress);
            done = true;
        });
        while (!done)
            t.main.loop().runDueEvents();
        worker.join();
        EXPECT_TRUE(t.take().isVideoProcessed);
        EXPECT_EQ(videoprobe::decodeErrors(t.take().videoRecordingPath()), "");
        ASSERT_FALSE(progress.values.empty());
        EXPECT_EQ(progress.values.front(), 0.0f);
        EXPECT_TRUE(std::is_sorted(progress.values.begin(), progress.values.end()));
    }
}

} // namespace
