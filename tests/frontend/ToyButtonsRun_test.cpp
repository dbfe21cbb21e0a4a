// The toy buttons while a house banner shows at the bottom of the screen: headless runs on
// a phone and a tablet, the banner served by a peer on loopback, each toy button tapped in
// its middle. The banner never lies over a button, so each tap brings its toy and none
// follows the banner's link.
#include "online/ads/AdViewController.h"
#include "tests/frontend/ProgramRun.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/net/TestServers.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

using namespace programtest;
using testnet::Answer;

namespace {

const plat::Rgba kBannerColour{250, 240, 0, 255};

// The pixels of the banner's colour within a rectangle of the frame.
int bannerPixels(const plat::Image& frame, const plat::Rect& r) {
    return colourPatch(frame, int(r.minX()), int(r.minY()), int(r.width()), int(r.height()),
                       [](plat::Rgba p) { return closeTo(p, kBannerColour); })
        .count;
}

TEST(ToyButtonsRun, EachToyButtonBringsItsToyWhileTheHouseBannerShowsAndNoneFollowsItsLink) {
    const struct Device {
        const char* name;
        bool tablet;
        plat::Rect banner; // the container of the house banner
        double scale;      // of the tablet's pictures to the phone's
    } devices[] = {
        {"phone", false, AdViewController::kPhoneBannerFrame, 1},
        {"tablet", true, AdViewController::kTabletBannerFrame, 2},
    };
    for (const Device& device : devices) {
        SCOPED_TRACE(device.name);
        const std::string dir = testenv::makeScratchDir(std::string("toys-banner-") + device.name);
        const std::string frames = dir + "/frames";

        testnet::TestServer service;
        service.answer("/ads/house",
                       Answer::json(R"({"ad": [{"actionURL": "https://ads.example/go", "imageURL": ")" +
                                    service.url("/ads/banner.png") + R"("}]})"));
        service.answer("/ads/banner.png", Answer::text(solidPng(kBannerColour, int(device.banner.width()),
                                                                int(device.banner.height()))));

        // A microphone that hears nothing: the characters keep to the toys. The banner is in
        // from 0.2 s on; the donut's eater has split in two by 4.0 s.
        const std::string silence = dir + "/silence.wav";
        ASSERT_TRUE(silentMic(silence, 1));
        const std::vector<plat::Rect> toys = toyButtonFrames(device.tablet);
        ASSERT_EQ(toys.size(), 3u);
        // Each toy button tapped in its middle, where the interface file puts it.
        writeText(dir + "/script.json", scriptJson({tap(0.5, middleOf(toys[0])), tap(4.0, middleOf(toys[1])),
                                                    tap(4.4, middleOf(toys[2]))}));
        // Seed 2 keeps the two characters, and the three after the split, apart on both.
        std::vector<std::string> args{
            "--headless", "--documents",        dir + "/Documents", "--frames", frames,    "--mic", silence,
            "--script",   dir + "/script.json", "--seed",           "2",        "--until", "5.5"};
        if (device.tablet) args.push_back("--tablet");
        const std::string out = dir + "/stdout.txt", err = dir + "/stderr.txt";
        const Finished run = wait(spawn(programPath(), args, out, err,
                                        {"HOME=" + dir, "XDG_CONFIG_HOME=" + dir + "/config",
                                         "JIBBERLOO_ADS_HOUSE_URL=" + service.url("/ads/house")}),
                                  out, err);
        ASSERT_TRUE(run.exited) << "killed by signal " << run.status;
        ASSERT_EQ(run.status, 0) << run.err;
        keepShots(frames, {{5.5, device.name}});

        auto at = [&](double seconds) {
            const plat::ImageRef image = frameAt(frames, seconds);
            if (!image) ADD_FAILURE() << "no frame at " << seconds << " s";
            return image ? *image : plat::Image(0, 0);
        };
        // The scene the characters move in, the toy buttons painted over.
        const plat::Rect scene(0, 0, device.tablet ? 768 : 320, device.tablet ? 904 : 410);
        auto inScene = [&](double seconds, auto kind) {
            return colourPatch(paintedOver(at(seconds), toys), 0, 0, int(scene.width()), int(scene.height()),
                               kind);
        };
        auto characters = [&](double seconds) {
            return characterBlobs(paintedOver(at(seconds), toys), 0, 0, int(scene.width()),
                                  int(scene.height()), int(2 * device.scale));
        };

        // The banner shows before each tap and after the last, and every button shows whole.
        const double area = device.banner.width() * device.banner.height();
        for (const double t : {0.4, 3.9, 4.3, 5.5}) {
            SCOPED_TRACE(t);
            const plat::Image shown = at(t);
            EXPECT_GT(bannerPixels(shown, device.banner), area * 9 / 10) << "the banner shows";
            for (const plat::Rect& button : toys)
                EXPECT_EQ(bannerPixels(shown, button), 0) << "the banner covers no toy button";
        }

        // The donut: the one character eats and splits, three of one size.
        const std::vector<Blob> two = characters(0.4), three = characters(4.0);
        ASSERT_EQ(two.size(), 2u);
        EXPECT_EQ(three.size(), 3u) << "the donut's eater split";
        for (const Blob& b : three)
            EXPECT_NEAR(b.size, two[0].size, two[0].size / 4) << "one character at " << b.x << ", " << b.y;

        // The pill: its blue half, one small round patch in the scene.
        EXPECT_EQ(inScene(4.0, pillBlue).count, 0) << "no pill before its button";
        const Patch blue = inScene(4.1, pillBlue);
        EXPECT_GT(blue.count, 300 * device.scale * device.scale);
        EXPECT_LE(blue.width(), 50 * device.scale);
        EXPECT_GE(blue.width(), 20 * device.scale);

        // The needle: its purple serum spreading over the scene.
        EXPECT_EQ(inScene(4.4, serumPurple).count, 0) << "no serum before its button";
        EXPECT_GT(inScene(5.0, serumPurple).count, 800 * device.scale * device.scale);

        // No tap reached the banner: its link was never opened.
        EXPECT_EQ(readText(frames + "/opened-urls.txt"), "");
        EXPECT_GE(service.count("/ads/house"), 1u);
    }
}

} // namespace
