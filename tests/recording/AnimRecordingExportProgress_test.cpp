// The video encoder's progress reaches the take being exported, not the shared one.
#include "tests/recording/ExportTakeFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

using exportfixture::ExportTake;
using exportfixture::Progress;

TEST(VideoExportProgress, ATakeOfItsOwnHearsItsEncoderWhileTheSharedTakeHearsNothing) {
    ExportTake t;
    // The shared take has a receiver of its own, as the sharing screen would leave it.
    Progress sharedProgress;
    t.take().setDelegate(&sharedProgress);

    AnimRecording own;
    ASSERT_TRUE(own.isFFmpegVideo());
    own.startRecording();
    own.addImage(t.backgroundPath);
    std::vector<int16_t> tone(2 * 11025, 3000);
    own.addAudio(tone.data(), int32_t(tone.size()));
    t.at(0.5);
    own.addImageAtLayer(t.characterPath, 1, {20, 100}, 1.0f);
    t.at(1.3);
    own.markRecordingStop();
    own.stopRecording("");
    ASSERT_EQ(own.imagePaths().size(), 20u);

    Progress progress;
    own.writeFilesForVideoEncoding(&progress);
    ASSERT_TRUE(own.isVideoProcessed) << own.exportProblem();
    // Preparation over 0 to 0.5, then the encoder's own reports up to 1.
    ASSERT_FALSE(progress.values.empty());
    EXPECT_TRUE(std::is_sorted(progress.values.begin(), progress.values.end()));
    EXPECT_LT(progress.values.front(), 0.5f);
    EXPECT_EQ(progress.values.back(), 1.0f);
    EXPECT_TRUE(sharedProgress.values.empty());
    EXPECT_EQ(own.delegate(), nullptr) << "the receiver is forgotten at the end";
    EXPECT_EQ(t.take().delegate(), &sharedProgress);
}

} // namespace
