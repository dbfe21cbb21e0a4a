// The sharing screen's conversion on the real clock, as in the window: the export on its
// own thread hands its progress to the main loop and waits for each report, and the
// screen goes on to its flow once the export ended.
#include "sharing/ShareMainView.h"
#include "tests/app/HeadlessToy.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace toytest;

namespace {

TEST(ShareScreenThreaded, TheConversionReportsToTheMainLoopFromItsThreadThenTheFlowStarts) {
    HeadlessToy toy({.microphone = silence(), .realTimeSpeed = 1.0});
    MumbletViewController& screen = toy.screen();
    ASSERT_TRUE(plat::Paths::ensureDocumentsDirectory());
    toy.runUntil(0.3);
    HeadlessToy::press(*screen.recordVideoButton());
    toy.runUntil(2.3);
    HeadlessToy::press(*screen.recordVideoButton());
    pressTitle(*visibleSheet(screen), "Save to Photos");
    ASSERT_TRUE(dynamic_cast<ShareMainView*>(screen.modalViewController()));
    // Until photos arrive, the flow leads back to the sheet.
    for (double t = toy.now() + 0.1; t < 30.0 && screen.modalViewController(); t += 0.1)
        toy.runUntil(t);
    EXPECT_EQ(screen.modalViewController(), nullptr);
    EXPECT_TRUE(visibleSheet(screen));
    EXPECT_TRUE(std::filesystem::exists(AnimRecording::sharedRecording().videoRecordingPath()));
    EXPECT_FALSE(HeadlessToy::app().isIdleTimerDisabled());
}

} // namespace
