// The audio session on the virtual sound device: the route for each category, microphone,
// port and override; notices delivered from the main loop; scripted failures and
// interruptions.
#include "platform/audio/AudioSession.h"
#include "tests/platform/audio/AudioTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using plat::AudioOutputPort;
using plat::AudioRouteChange;
using plat::AudioRouteChangeReason;
using plat::AudioRouteOverride;
using plat::AudioSession;
using plat::AudioSessionCall;
using plat::AudioSessionCategory;
using plat::AudioSessionProperty;

namespace {

struct SessionRig {
    audiotest::VirtualSoundDevice device;
    AudioSession session;
    std::vector<uint32_t> interruptions;
    SessionRig() {
        EXPECT_EQ(session.initialize([this](uint32_t state) { interruptions.push_back(state); }), 0);
    }
    std::string route() {
        std::string route;
        EXPECT_EQ(session.getAudioRoute(route), 0);
        return route;
    }
};

TEST(AudioSessionTest, CallsNeedOneInitialisation) {
    audiotest::VirtualSoundDevice device;
    AudioSession session;
    std::string route;
    bool available = false;
    EXPECT_EQ(session.setActive(true), plat::kAudioSessionNotInitializedError);
    EXPECT_EQ(session.setCategory(AudioSessionCategory::PlayAndRecord),
              plat::kAudioSessionNotInitializedError);
    EXPECT_EQ(session.getAudioRoute(route), plat::kAudioSessionNotInitializedError);
    EXPECT_EQ(session.getInputAvailable(available), plat::kAudioSessionNotInitializedError);
    EXPECT_EQ(session.initialize({}), 0);
    EXPECT_EQ(session.initialize({}), plat::kAudioSessionAlreadyInitializedError);
    EXPECT_EQ(session.getInputAvailable(available), 0);
    EXPECT_TRUE(available);
    EXPECT_FALSE(session.isActive());
    EXPECT_EQ(session.setActive(true), 0);
    EXPECT_TRUE(session.isActive());
}

TEST(AudioSessionTest, RouteFollowsCategoryMicrophonePortAndOverride) {
    struct Case {
        AudioSessionCategory category;
        bool microphone;
        bool receiver;
        AudioOutputPort port;
        bool speaker; // override asked for (play and record only)
        std::string route;
    };
    const auto playback = AudioSessionCategory::MediaPlayback;
    const auto both = AudioSessionCategory::PlayAndRecord;
    const Case cases[] = {
        {playback, true, true, AudioOutputPort::BuiltIn, false, "Speaker"},
        {both, true, false, AudioOutputPort::BuiltIn, false, "SpeakerAndMicrophone"},
        {both, true, true, AudioOutputPort::BuiltIn, false, "ReceiverAndMicrophone"},
        {both, true, true, AudioOutputPort::BuiltIn, true, "SpeakerAndMicrophone"},
        {both, false, true, AudioOutputPort::BuiltIn, false, "Receiver"},
        {both, true, true, AudioOutputPort::Headset, false, "HeadsetInOut"},
        {both, true, true, AudioOutputPort::Headset, true, "SpeakerAndMicrophone"},
        {playback, true, false, AudioOutputPort::Headset, false, "Headset"},
        {both, true, false, AudioOutputPort::Headphones, false, "HeadphonesAndMicrophone"},
        {playback, true, false, AudioOutputPort::Headphones, false, "Headphone"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.route);
        SessionRig rig;
        rig.device.backend->setInputAvailable(c.microphone);
        rig.session.setHasReceiver(c.receiver);
        rig.session.setOutputPort(c.port);
        ASSERT_EQ(rig.session.setCategory(c.category), 0);
        if (c.speaker) {
            ASSERT_EQ(rig.session.setOverrideAudioRoute(AudioRouteOverride::Speaker), 0);
        }
        EXPECT_EQ(rig.route(), c.route);
    }
}

TEST(AudioSessionTest, OverrideNeedsPlayAndRecordAndEndsWithAPortChange) {
    SessionRig rig;
    rig.session.setHasReceiver(true);
    ASSERT_EQ(rig.session.setCategory(AudioSessionCategory::MediaPlayback), 0);
    EXPECT_EQ(rig.session.setOverrideAudioRoute(AudioRouteOverride::Speaker),
              plat::kAudioSessionIncompatibleCategoryError);
    ASSERT_EQ(rig.session.setCategory(AudioSessionCategory::PlayAndRecord), 0);
    ASSERT_EQ(rig.session.setOverrideAudioRoute(AudioRouteOverride::Speaker), 0);
    EXPECT_EQ(rig.route(), "SpeakerAndMicrophone");
    rig.session.setOutputPort(AudioOutputPort::Headset);
    rig.session.setOutputPort(AudioOutputPort::BuiltIn);
    EXPECT_EQ(rig.route(), "ReceiverAndMicrophone");
}

TEST(AudioSessionTest, NoticesArriveFromTheMainLoopToTheListenersThenRegistered) {
    SessionRig rig;
    ASSERT_EQ(rig.session.setCategory(AudioSessionCategory::PlayAndRecord), 0);
    rig.device.runFor(0.01);
    std::vector<std::string> heard;
    AudioSession::ListenerId routeId = 0;
    ASSERT_EQ(rig.session.addPropertyListener(
                  AudioSessionProperty::AudioRouteChange,
                  [&](AudioSessionProperty, const plat::AudioSessionPropertyValue& value) {
                      const auto& change = std::get<AudioRouteChange>(value);
                      heard.push_back("route from " + change.previousRoute + " reason " +
                                      std::to_string(static_cast<int>(change.reason)));
                  },
                  &routeId),
              0);
    ASSERT_EQ(rig.session.addPropertyListener(
                  AudioSessionProperty::AudioInputAvailable,
                  [&](AudioSessionProperty, const plat::AudioSessionPropertyValue& value) {
                      heard.push_back("input " + std::to_string(std::get<uint32_t>(value)));
                  }),
              0);

    rig.device.backend->setInputAvailable(false);
    EXPECT_TRUE(heard.empty()); // not from inside the call
    rig.device.runFor(0.01);
    EXPECT_EQ(heard, (std::vector<std::string>{"input 0", "route from SpeakerAndMicrophone reason 2"}));
    bool available = true;
    EXPECT_EQ(rig.session.getInputAvailable(available), 0);
    EXPECT_FALSE(available);

    heard.clear();
    rig.session.setOutputPort(AudioOutputPort::Headset);
    EXPECT_EQ(rig.session.removePropertyListener(routeId), 0); // its pending notice is dropped
    rig.device.runFor(0.01);
    EXPECT_TRUE(heard.empty());
    EXPECT_EQ(rig.session.removePropertyListener(routeId), plat::kAudioParamError);
}

TEST(AudioSessionTest, ScriptedFailuresChangeNothing) {
    SessionRig rig;
    rig.session.failNext(AudioSessionCall::SetCategory, -99, 2);
    EXPECT_EQ(rig.session.setCategory(AudioSessionCategory::PlayAndRecord), -99);
    EXPECT_EQ(rig.session.setCategory(AudioSessionCategory::PlayAndRecord), -99);
    AudioSessionCategory category{};
    ASSERT_EQ(rig.session.getCategory(category), 0);
    EXPECT_EQ(category, AudioSessionCategory::SoloAmbientSound);
    EXPECT_EQ(rig.session.setCategory(AudioSessionCategory::PlayAndRecord), 0);

    rig.session.failNext(AudioSessionCall::GetAudioRoute, plat::fourCharCode("rout"));
    std::string route = "unchanged";
    EXPECT_EQ(rig.session.getAudioRoute(route), plat::fourCharCode("rout"));
    EXPECT_EQ(route, "unchanged");
}

TEST(AudioSessionTest, InterruptionsDeactivateAndAreToldInOrder) {
    SessionRig rig;
    ASSERT_EQ(rig.session.setActive(true), 0);
    rig.session.beginInterruption();
    EXPECT_FALSE(rig.session.isActive());
    rig.session.endInterruption();
    EXPECT_TRUE(rig.interruptions.empty());
    rig.device.runFor(0.01);
    EXPECT_EQ(rig.interruptions, (std::vector<uint32_t>{1, 0}));
    EXPECT_FALSE(rig.session.isActive()); // the application activates it again itself
}

} // namespace
