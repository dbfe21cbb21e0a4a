// The sharing screen's conversion on the real clock, as in the window: the export on its
// own thread hands its progress to the main loop and waits for each report, and the
// screen goes on to its flow once the export ended.
#include "platform/services/PhotoLibrary.h"
#include "recording/AnimRecording.h"
#include "sharing/ShareMainView.h"
#include "tests/app/HeadlessToy.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace toytest;

namespace {

TEST(ShareScreenThreaded, TheConversionReportsToTheMainLoopFromItsThreadThenTheFlowStarts) {
    HeadlessToy toy({.microphone = silence(), .realTimeSpeed = 1.0});
    plat::setVideosDirectory(toy.dir() + "/Videos");
    MumbletViewController& screen = toy.screen();
    ASSERT_TRUE(plat::Paths::ensureDocumentsDirectory());
    toy.runUntil(0.3);
    HeadlessToy::press(*screen.recordVideoButton());
    toy.runUntil(2.3);
    HeadlessToy::press(*screen.recordVideoButton());
    pressTitle(*visibleSheet(screen), "Save to Photos");
    ASSERT_TRUE(dynamic_cast<ShareMainView*>(screen.modalViewController()));
    // The flow saves the video and says so, then asks to rate; each answer is pressed once
    // it shows, and the last leads back to the sheet.
    for (const int32_t tag : {ShareMainView::kAlertSavedToPhotos, ShareMainView::kAlertRateApplication}) {
        for (double t = toy.now() + 0.1; t < 30.0 && alertsIn(toy.window()).empty(); t += 0.1)
            toy.runUntil(t);
        const auto alerts = alertsIn(toy.window());
        ASSERT_EQ(alerts.size(), 1u);
        EXPECT_EQ(alerts[0]->tag(), tag);
        HeadlessToy::press(*alerts[0]->buttonAtIndex(0));
    }
    toy.runUntil(toy.now() + 0.1);
    EXPECT_EQ(screen.modalViewController(), nullptr);
    EXPECT_TRUE(visibleSheet(screen));
    EXPECT_TRUE(std::filesystem::exists(AnimRecording::sharedRecording().videoRecordingPath()));
    EXPECT_FALSE(HeadlessToy::app().isIdleTimerDisabled());
}

} // namespace
