// The replay of a take on the virtual sound device: frames held until the take's sound
// starts, then the frame list followed on the sound's clock, one view per layer laid over
// the scene, and the take's audio heard sample for sample from the queue's start.
#include "recording/RecordingAnimation.h"

#include "audio/AQPlayer.h"
#include "audio/AQRecorder.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/graphics/ImageCodec.h"
#include "platform/ui/ImageView.h"
#include "recording/AnimRecording.h"
#include "tests/animation/AnimationFixture.h"
#include "tests/audio/PlayerTestSupport.h"

#include <gtest/gtest.h>

#include <any>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

using playertest::Samples;

namespace {

// Every picture of the take has a width of its own, so a view's image names its file.
const std::map<std::string, int> kWidths = {{"b0", 3},    {"b1", 4},    {"b2", 5},
                                            {"three", 6}, {"one-a", 7}, {"one-b", 8}};

std::string nameOfWidth(int width) {
    for (const auto& [name, w] : kWidths)
        if (w == width) return name;
    return "?";
}

// What the screen shows of one layer: "-" hidden, else "name@x,y/alpha".
std::string layerState(const plat::ImageView& view) {
    if (view.isHidden()) return "-";
    const plat::Rect& f = view.frame();
    const int width = view.image() ? view.image()->width() : 0;
    EXPECT_EQ(f.size.width, width);
    return nameOfWidth(width) + "@" + std::to_string(int(f.origin.x)) + "," +
           std::to_string(int(f.origin.y)) + "/" + std::to_string(view.alpha()).substr(0, 3);
}

// The scene of the main screen (with a character on it already) and a take of 4.3 s whose
// frame list has 50 frames: base images b0 (frame 0), b1 (10), b2 (25); layer 3 shows
// "three" from frame 7 and is removed at frame 30; layer 1 shows "one-a" from frame 15
// and "one-b" from frame 20. Its sound is noise up to 4.3 s, then silence to 5.0 s.
struct ReplayRig {
    playertest::SpeakerRig rig;
    std::string images = testenv::makeScratchDir("replay-images");
    AnimRecording& take = AnimRecording::sharedRecording();
    std::shared_ptr<plat::ImageView> scene = std::make_shared<plat::ImageView>(plat::Rect(0, 0, 320, 480));
    std::shared_ptr<plat::View> character = std::make_shared<plat::ImageView>(plat::Rect(5, 5, 40, 40));
    std::shared_ptr<RecordingAnimation> replay;
    Samples takeSound;

    ReplayRig() {
        scene->addSubview(character);
        for (const auto& [name, width] : kWidths)
            plat::writePngFile(plat::Image(width, 2), path(name));
        AnimationFrameRecorder::install(&take); // the replay's own frames must not reach the ended take

        const double start = now();
        take.startRecording();
        const Samples noise = playertest::noise(size_t(4.3 * 11025));
        take.addAudio(noise.data(), int32_t(noise.size()));
        const auto at = [&](double clock) { rig.device.loop.loop().runUntil(start + clock); };
        at(0.0), take.addImage(path("b0"));
        at(0.72), take.addImageAtLayer(path("three"), 3, {30, 40}, 1.0f);
        at(1.03), take.addImage(path("b1"));
        at(1.52), take.addImageAtLayer(path("one-a"), 1, {10, 20}, 0.5f);
        at(2.06), take.addImageAtLayer(path("one-b"), 1, {11, 21}, 0.5f);
        at(2.53), take.addImage(path("b2"));
        at(3.04), take.addImageAtLayer(std::nullopt, 3, {30, 40}, 1.0f);
        at(4.3), take.markRecordingStop(), take.stopRecording("");
        takeSound = playertest::takeAudio();
        replay = RecordingAnimation::initWithRecording(&take);
    }
    ~ReplayRig() { AnimationFrameRecorder::install(nullptr); }

    std::string path(const std::string& name) const { return images + "/" + name + ".png"; }
    double now() { return rig.device.loop.now(); }
    void runUntil(double t) { rig.device.loop.loop().runUntil(t); }
    std::shared_ptr<plat::ImageView> layer(const std::string& key) {
        return replay->getImageViewForLayerImage(key);
    }

    // The base image's name, then layers 1 and 3 (the scene's subviews after the character
    // and layer 0); "none" once the layer views are gone.
    std::vector<std::string> shown() const {
        std::vector<std::string> out{scene->image() ? nameOfWidth(scene->image()->width()) : "no image"};
        const auto& subviews = scene->subviews();
        for (size_t index : {2u, 3u})
            out.push_back(subviews.size() == 4
                              ? layerState(static_cast<const plat::ImageView&>(*subviews[index]))
                              : "none");
        return out;
    }
};

struct Moment {
    double frame; // tenths of a second after the sound's first sample
    std::vector<std::string> shown;
};

TEST(RecordingAnimation, FramesWaitForTheSoundThenFollowTheFrameListOnItsClock) {
    ReplayRig r;
    ASSERT_EQ(r.take.imagePaths().size(), 50u);
    ASSERT_EQ(r.takeSound.size(), 55125u);
    const size_t baseEvents = r.take.getAnimationLayer(0, false)->size();

    // The main screen's part: the queue's start moment restarts the replay's frame clock.
    double soundStart = -1;
    auto token = plat::NotificationCenter::defaultCenter().addObserver(
        kPlaybackQueueStartedNotification, [&](const plat::Notification& n) {
            const double* at = std::any_cast<double>(&n.object);
            if (at && r.replay->waitingForSoundSync()) {
                soundStart = *at;
                r.replay->doSoundSyncWithTimeInterval(*at);
            }
        });

    AQPlayer player;
    r.replay->play(r.scene);
    const double played = r.now();
    r.replay->setWaitingForSoundSync(true);
    // One view per layer of the take, base layer included, over the scene and in layer order.
    ASSERT_EQ(r.scene->subviews().size(), 4u);
    EXPECT_EQ(r.scene->subviews()[0], r.character);
    EXPECT_EQ(r.scene->subviews()[1], r.layer("0"));
    EXPECT_EQ(r.scene->subviews()[2], r.layer("1"));
    EXPECT_EQ(r.scene->subviews()[3], r.layer("3"));
    EXPECT_EQ(r.shown(), (std::vector<std::string>{"b0", "-", "-"}));

    // The queue is slow to start: the first frame stays.
    r.runUntil(played + 0.83);
    EXPECT_EQ(r.shown(), (std::vector<std::string>{"b0", "-", "-"}));
    EXPECT_EQ(r.replay->totalFramesPlayed(), 1);
    player.DisposeQueue(true);
    player.CreateQueueForAnimRecordingBuffer(&r.take, AQRecorder::GetRecordingAudioFormat());
    ASSERT_EQ(player.StartQueue(false), 0);
    r.runUntil(r.now() + 0.01);
    ASSERT_GE(soundStart, played + 0.83);

    // In the middle of each frame's tenth of a second, whatever the phase of the engine's ticks.
    const Moment moments[] = {
        {0, {"b0", "-", "-"}},
        {6, {"b0", "-", "-"}},
        {7, {"b0", "-", "three@30,40/1.0"}},
        {12, {"b1", "-", "three@30,40/1.0"}},
        {15, {"b1", "one-a@10,20/0.5", "three@30,40/1.0"}},
        {22, {"b1", "one-b@11,21/0.5", "three@30,40/1.0"}},
        {33, {"b2", "one-b@11,21/0.5", "-"}},
        {49, {"b2", "one-b@11,21/0.5", "-"}},
        {52, {"b2", "none", "none"}}, // past the end: the last base image stays, the layers go
    };
    for (const Moment& m : moments) {
        r.runUntil(soundStart + m.frame / 10 + 0.05);
        EXPECT_EQ(r.shown(), m.shown) << "frame " << m.frame;
        if (r.scene->subviews().size() == 4) {
            EXPECT_TRUE(r.scene->subviews()[1]->isHidden()); // base layer
        }
    }
    EXPECT_EQ(r.scene->subviews(), std::vector<std::shared_ptr<plat::View>>{r.character});
    EXPECT_TRUE(r.replay->animationFinished());

    // The speaker: silence, then the take's sound from the queue's first period on.
    r.runUntil(soundStart + 6.0);
    const Samples heard = r.rig.speaker();
    EXPECT_TRUE(playertest::heardExactly(r.takeSound, heard));
    const long at = playertest::placeOf(r.takeSound, heard);
    EXPECT_GE(at, long(soundStart * 11025));
    EXPECT_LT(at, long(soundStart * 11025) + 512); // one device period
    // The ended take kept its sound and its frames.
    EXPECT_EQ(playertest::takeAudio(), r.takeSound);
    EXPECT_EQ(r.take.getAnimationLayer(0, false)->size(), baseEvents);
}

TEST(RecordingAnimation, AnEarlyStopRemovesTheLayerViewsAndAReplayStartsAfresh) {
    ReplayRig r;
    const double start = r.now();
    r.replay->play(r.scene); // no sound: the engine's own clock
    r.runUntil(start + 2.25);
    const std::vector<std::string> atFrame22 = {"b1", "one-b@11,21/0.5", "three@30,40/1.0"};
    ASSERT_EQ(r.shown(), atFrame22);
    const std::shared_ptr<plat::ImageView> oldOne = r.layer("1"), oldThree = r.layer("3");

    r.replay->setAnimationPaused(true);
    r.replay->hideAllLayerViews();
    EXPECT_EQ(r.scene->subviews(), std::vector<std::shared_ptr<plat::View>>{r.character});
    EXPECT_TRUE(oldOne->isHidden());
    EXPECT_TRUE(oldThree->isHidden());

    r.runUntil(start + 3.0);
    r.replay->play(r.scene);
    EXPECT_EQ(r.replay->totalFramesPlayed(), 1);
    EXPECT_EQ(r.scene->subviews().size(), 4u);
    EXPECT_NE(r.layer("1"), oldOne);
    EXPECT_EQ(r.shown(), (std::vector<std::string>{"b0", "-", "-"}));
    r.runUntil(start + 3.0 + 2.25);
    EXPECT_EQ(r.shown(), atFrame22);
}

TEST(RecordingAnimation, AnEmptyFrameListEndsAtTheFirstFrame) {
    testenv::VirtualMainLoop main{100.0};
    AnimRecording take; // never recorded: no frames, no layers
    animtest::RecordingDelegate delegate(false);
    auto replay = RecordingAnimation::initWithRecording(&take);
    replay->setDelegate(&delegate);
    auto scene = std::make_shared<plat::ImageView>();
    replay->play(scene);
    main.runFor(0.25);
    EXPECT_EQ(delegate.finished, replay.get());
    EXPECT_EQ(scene->image(), nullptr);
    EXPECT_TRUE(scene->subviews().empty());
    EXPECT_EQ(replay->imagesFolderName(), "Tovik_Recording");
}

} // namespace
