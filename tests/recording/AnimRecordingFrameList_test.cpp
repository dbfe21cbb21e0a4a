// The take's frame list: built at the stop from the events of every layer.
#include "recording/AnimRecording.h"

#include "animation/SoundAnimation.h"
#include "tests/animation/AnimationFixture.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

// Offset of the virtual clock at which every take starts; the helpers take times relative to it,
// so an event at 3.7 lands in frame 37 at ten frames per second.
constexpr double kStart = 1000.0;

// A take on the virtual clock, started at kStart.
struct FrameListTake {
    testenv::ProgramState main{{.start = kStart}};
    AnimRecording take;
    std::string restingPose; // what the program passes at the stop
    // Recording starts at construction, while the clock still reads kStart, so relative time 0 is
    // the take's first frame boundary.
    FrameListTake() { take.startRecording(); }
    void at(double clock) { main.loop().runUntil(kStart + clock); }
    // Layer 0 goes through addImage, every other layer through addImageAtLayer with x equal to the
    // layer number, which the position check for layer 2 relies on; a nullopt path hides that
    // layer from then on.
    void event(double clock, int32_t layer, std::optional<std::string> path) {
        at(clock);
        if (layer == 0)
            take.addImage(std::move(path));
        else
            take.addImageAtLayer(std::move(path), layer, {double(layer), 0}, 1.0f);
    }
    // The stop is marked before stopRecording builds the frame list, with restingPose as the base
    // image when layer 0 has no event.
    void stopAt(double clock) {
        at(clock);
        take.markRecordingStop();
        take.stopRecording(restingPose);
    }
    // at() makes an out-of-range frame index throw instead of reading past the list.
    const AnimLayeredImage& frame(size_t i) const { return take.imagePaths().at(i); }
    // "layer:path" for each layer of a frame, "-" for a hidden one.
    std::vector<std::string> layers(size_t i) const {
        std::vector<std::string> result;
        for (const AnimRecordingImage& image : frame(i).layeredImages())
            result.push_back(std::to_string(image.layerIndex) + ":" + image.imagePath.value_or("-"));
        return result;
    }
};

// The rows show 0.3 s giving 10 frames but 0.41 s giving 20, and 12.45 s giving 140; samples are
// frames times 1102.5, so 10 frames give 11025.
TEST(TakeFrameList, LengthIsRoundedUpToWholeSecondsAsTheStopAlwaysDid) {
    struct Row {
        double seconds;
        int32_t frames;
        int32_t samples;
    };
    const std::vector<Row> rows = {
        {0.0, 10, 11025},
        {0.05, 10, 11025},
        {0.3, 10, 11025},
        {0.41, 20, 22050},
        {0.99, 20, 22050},
        {1.0, 20, 22050},
        {12.34, 130, 143325},
        {12.35, 130, 143325},
        {12.45, 140, 154350},
        {41.0, 420, 463050},
        {41.23, 420, 463050},
        {41.57, 430, 474075},
        {60.0, 610, AnimRecording::kNumberOfFramesMax}, // the audio length stays within the buffer
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.seconds);
        EXPECT_EQ(AnimRecording::frameCountForRecordingTime(row.seconds), row.frames);
        // Each row needs a fresh take because stopRecording ends it.
        FrameListTake t;
        t.event(0.0, 0, "background.png");
        t.stopAt(row.seconds);
        EXPECT_EQ(t.take.imagePaths().size(), size_t(row.frames));
        EXPECT_EQ(t.take.currentAudioFrame(), row.samples);
    }
    // A negative time still yields the 10-frame minimum.
    EXPECT_EQ(AnimRecording::frameCountForRecordingTime(-3.0), 10);
}

TEST(TakeFrameList, EachFrameShowsTheEventsCurrentOnEveryLayer) {
    FrameListTake t;
    t.event(0.0, 0, "background.png");
    t.event(1.0, 0, "scene-a.png");
    t.event(1.05, 0, "scene-b.png"); // same frame 10: the later one wins
    t.event(3.7, 10, "ten-1.png");   // frame 37
    t.event(3.75, 2, "two-1.png");
    t.event(5.0, 2, std::nullopt); // character removed at frame 50
    // The layer-10 event at 5.2 s lands in frame 52.
    t.event(5.2, 10, std::nullopt);
    t.stopAt(6.0);
    // A 6.0 s take rounds up to 70 frames.
    ASSERT_EQ(t.take.imagePaths().size(), 70u);

    EXPECT_EQ(t.frame(9).baseImagePath(), "background.png");
    EXPECT_EQ(t.frame(10).baseImagePath(), "scene-b.png");
    EXPECT_EQ(t.frame(69).baseImagePath(), "scene-b.png");
    // No layer event comes before frame 37, so earlier frames carry an empty layer list.
    EXPECT_TRUE(t.layers(36).empty());
    EXPECT_FALSE(t.frame(36).hasLayers());
    EXPECT_EQ(t.layers(37), (std::vector<std::string>{"2:two-1.png", "10:ten-1.png"})); // numeric order
    EXPECT_EQ(t.frame(37).layeredImages()[0].imagePosition, (plat::Point{2, 0}));
    // A hidden layer stays listed as "-"; hasLayers is true here only because layer 10 is still
    // visible.
    EXPECT_EQ(t.layers(50), (std::vector<std::string>{"2:-", "10:ten-1.png"}));
    EXPECT_TRUE(t.frame(50).hasLayers());
    // Once every layer is hidden the entries remain, but hasLayers turns false, as frame 69 shows.
    EXPECT_EQ(t.layers(52), (std::vector<std::string>{"2:-", "10:-"}));
    EXPECT_FALSE(t.frame(69).hasLayers());
}

TEST(TakeFrameList, FramesBeforeTheFirstBaseEventShowIt) {
    FrameListTake t;
    // The first base event falls in frame 5, yet frames 0 to 4 show it too.
    t.event(0.55, 0, "late.png");
    t.event(0.8, 1, "one.png");
    t.stopAt(1.5);
    EXPECT_EQ(t.frame(0).baseImagePath(), "late.png");
    EXPECT_EQ(t.layers(8), (std::vector<std::string>{"1:one.png"}));
}

TEST(TakeFrameList, AnEmptyBaseLayerGetsTheRestingPose) {
    FrameListTake t;
    t.restingPose = "/bundle/AnimationsBacteria/multiply/0.png";
    t.event(0.3, 4, "four.png");
    // 0.35 s gives the minimum 10 frames, each of which gets the resting pose as its base image.
    t.stopAt(0.35);

    ASSERT_EQ(t.take.imagePaths().size(), 10u);
    for (const AnimLayeredImage& frame : t.take.imagePaths())
        EXPECT_EQ(frame.baseImagePath(), "/bundle/AnimationsBacteria/multiply/0.png");
    EXPECT_EQ(t.layers(3), (std::vector<std::string>{"4:four.png"}));
    EXPECT_FALSE(t.take.isRecording());
    // The stop's own event does not make the ended take accept more.
    t.take.addImage("after.png");
    // The base layer keeps the single entry it held at the stop.
    EXPECT_EQ(t.take.getAnimationLayer(0, false)->size(), 1u);
}

// The engine reports through the installed take: a stall's dropped frames land in the
// frames they were due in, not in the frame of the tick that caught up.
TEST(TakeFrameList, AnimationFramesLandInTheFramesTheyWereDueIn) {
    animtest::ScratchBundle bundle;
    bundle.addFrames("BacteriaSplash", 8);
    FrameListTake t;
    // The recorder is uninstalled after the stop so later tests do not report into this take.
    AnimationFrameRecorder::install(&t.take);
    t.event(0.0, 0, "background.png");

    auto splash = BacteriaAnimation::animationWithFolder("BacteriaSplash", std::nullopt);
    auto view = std::make_shared<plat::ImageView>();
    // 0.03 lies between the frame boundaries at 0.0 and 0.1.
    t.at(0.03); // frames due between the take's frame boundaries
    // After 0.25 s the callback jumps the virtual clock 0.35 s, a stall that skips several
    // animation frames at once.
    t.main.loop().performAfterDelay(nullptr, "stall", {}, 0.25,
                                    [&] { t.main.loop().virtualClock()->advance(0.35); });
    splash->play(view);
    t.stopAt(1.2);
    AnimationFrameRecorder::install(nullptr);

    ASSERT_EQ(t.take.imagePaths().size(), 20u);
    // Despite the stall, splash frames 0 to 7 occupy take frames 0 to 7 in order.
    for (int frame = 0; frame < 8; ++frame)
        EXPECT_EQ(animtest::frameIndexOf(t.frame(size_t(frame)).baseImagePath()), frame) << frame;
    // The last take frame keeps the final splash frame.
    EXPECT_EQ(animtest::frameIndexOf(t.frame(19).baseImagePath()), 7);
}

TEST(TakeFrameList, OfferedImageHelpers) {
    const uint32_t red = plat::premultipliedPixel(1, 0, 0, 1);
    const uint32_t blue = plat::premultipliedPixel(0, 0, 1, 1);
    const plat::Image blank = AnimLayeredImage::makeBlankImage(red, {4, 3});
    ASSERT_EQ(blank.width(), 4);
    EXPECT_EQ(blank.pixel(3, 2), red);

    // The 2×2 blue block at {3,1} overhangs the right edge, so the result keeps the base's 4×3
    // size and only column 3 of rows 1 and 2 turns blue.
    const plat::Image merged =
        AnimLayeredImage::mergeImage(blank, AnimLayeredImage::makeBlankImage(blue, {2, 2}), {3, 1}, 1.0);
    EXPECT_EQ(merged.width(), 4);
    EXPECT_EQ(merged.height(), 3);
    EXPECT_EQ(merged.pixel(2, 1), red);
    EXPECT_EQ(merged.pixel(3, 1), blue);
    EXPECT_EQ(merged.pixel(3, 2), blue);
}

} // namespace
