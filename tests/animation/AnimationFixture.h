#pragma once
// Shared by the animation tests: a bundle of tiny PNG frame folders made at run time, a
// take that records what animations report to it, and a delegate that records its messages.
#include "animation/AnimationFrameRecorder.h"
#include "animation/BacteriaGroupMember.h"
#include "animation/SoundAnimation.h"
#include "animation/TalkAnimation.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Device.h"
#include "platform/foundation/Paths.h"
#include "platform/graphics/ImageCodec.h"
#include "platform/ui/ImageView.h"
#include "tests/support/ProgramState.h"

#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace animtest {

// Frames are named "<index>.png"; the index comes back from the path.
inline int frameIndexOf(const std::string& path) {
    const std::string name = std::filesystem::path(path).stem().string();
    return std::stoi(name);
}

// A bundle folder with frame folders and sounds, on fresh program-wide state; installs
// itself as the bundle and the documents folder for its lifetime.
class ScratchBundle {
  public:
    explicit ScratchBundle(const std::string& label = "bundle") : root_(testenv::makeScratchDir(label)) {
        plat::Paths::setBundleDirectory(root_ + "/bundle");
        plat::Paths::setDocumentsDirectory(root_ + "/documents");
    }

    // Frames 0..count-1 of `folder` as 2x2 PNG files (or `type` files with PNG data).
    void addFrames(const std::string& folder, int count, const std::string& type = "png",
                   const std::string& animations = "AnimationsBacteria") const {
        const std::string dir = root_ + "/bundle/" + animations + "/" + folder;
        std::filesystem::create_directories(dir);
        for (int i = 0; i < count; ++i) {
            plat::Image image(2, 2);
            for (int p = 0; p < 4; ++p)
                image.mutablePixels()[p] = plat::premultipliedPixel(double(i % 16) / 15.0, 0.5, 0.2, 1.0);
            plat::writePngFile(image, dir + "/" + std::to_string(i) + "." + type);
        }
    }
    // An (empty) sound file in the bundle's sound folder.
    void addSound(const std::string& name) const {
        std::filesystem::create_directories(root_ + "/bundle/SoundsBacteria");
        std::ofstream(root_ + "/bundle/SoundsBacteria/" + name + ".wav");
    }
    std::string bundle() const { return root_ + "/bundle"; }
    std::string documents() const { return root_ + "/documents"; }

  private:
    testenv::ProgramState state_;
    std::string root_;
};

// What the take heard: each report with the time the frame was due on the wall clock
// (now + correction) and whether the frame was put on screen just before.
struct Report {
    std::optional<std::string> path;
    int32_t layer = 0;
    plat::Point position;
    double dueTime = 0;
    double reportedAt = 0;
    bool shown = false;
};

class RecordingTake final : public AnimationFrameRecorder {
  public:
    RecordingTake() { AnimationFrameRecorder::install(this); }
    ~RecordingTake() { AnimationFrameRecorder::install(nullptr); }

    // A frame counts as shown when it is on this view at report time; the view is emptied
    // after each report so the next one is judged afresh.
    void watch(std::shared_ptr<plat::ImageView> view) { watched_ = std::move(view); }

    void addImageWithTimestampCorrection(std::optional<std::string> path, double correction) override {
        record(std::move(path), 0, {}, correction);
    }
    void addImageAtLayer(std::optional<std::string> path, int32_t layer, plat::Point position, float opacity,
                         double correction) override {
        (void)opacity;
        record(std::move(path), layer, position, correction);
    }

    std::vector<Report> reports;

  private:
    void record(std::optional<std::string> path, int32_t layer, plat::Point position, double correction) {
        Report report{std::move(path), layer, position, plat::now() + correction, plat::now(), false};
        if (watched_) {
            report.shown = watched_->image() != nullptr;
            watched_->setImage(nullptr);
        }
        reports.push_back(std::move(report));
    }

    std::shared_ptr<plat::ImageView> watched_;
};

class RecordingDelegate final : public SoundAnimationDelegate {
  public:
    explicit RecordingDelegate(bool playsSounds) : playsSounds_(playsSounds) {}

    void animationDidFinish(SoundAnimation& animation) override {
        finishedAt.push_back(plat::now());
        finished = &animation;
    }
    bool answersAnimationPlaySound() const override { return playsSounds_; }
    void animationPlaySound(const std::string& path) override {
        sounds.push_back(path);
        soundsAt.push_back(plat::now());
    }

    std::vector<double> finishedAt;
    SoundAnimation* finished = nullptr;
    std::vector<std::string> sounds;
    std::vector<double> soundsAt;

  private:
    bool playsSounds_;
};

// A character as the group animations see it; its choice rules reduce to one switch.
struct FakeBacterium final : BacteriaGroupMember {
    explicit FakeBacterium(int32_t layer) : layer(layer) {
        talk->setIsCachedAnimation(true);
        listen->setIsCachedAnimation(true);
        listen->setRepeatCount(0);
    }
    std::shared_ptr<TalkAnimation> talkAnimation() const override { return talk; }
    std::shared_ptr<SoundAnimation> listenAnimation() const override { return listen; }
    void playAnimation(const std::shared_ptr<SoundAnimation>& animation) override {
        if (refuses) return;
        animation->setLayerIndex(layer);
        animation->play(view);
    }

    int32_t layer;
    bool refuses = false;
    std::shared_ptr<plat::ImageView> view = std::make_shared<plat::ImageView>();
    std::shared_ptr<TalkAnimation> talk = TalkAnimation::createWithImagesType(true);
    std::shared_ptr<SoundAnimation> listen = SoundAnimation::createWithFolder("listen", std::nullopt, true);
};

} // namespace animtest
