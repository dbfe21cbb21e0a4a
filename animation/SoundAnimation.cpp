#include "animation/SoundAnimation.h"

#include "animation/AnimationFrameRecorder.h"
#include "animation/FrameImageCache.h"
#include "online/ZIZodureduv.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Device.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/Random.h"
#include "platform/foundation/RunLoop.h"
#include "platform/graphics/ImageCodec.h"
#include "platform/ui/ImageView.h"

#include <algorithm>
#include <cmath>
#include <mutex>

namespace {

constexpr const char* kSoundsFolder = "SoundsBacteria";

// The resting pose, shared by every character; main thread in practice, but the take
// reads the path when it builds its frame list, so it is guarded all the same.
struct RestingPose {
    std::mutex mutex;
    std::string path;
    plat::ImageRef image;
};

RestingPose& restingPose() {
    static RestingPose pose;
    return pose;
}

plat::ImageRef readImageFile(const std::string& path) {
    try {
        return plat::decodeImageFile(path);
    } catch (const plat::ImageError&) {
        return nullptr;
    }
}

// Clamps [from, to) to a list of `count` entries.
std::pair<size_t, size_t> clampedRange(int64_t from, int64_t to, size_t count) {
    const auto first = static_cast<size_t>(std::clamp<int64_t>(from, 0, int64_t(count)));
    const auto last = static_cast<size_t>(std::clamp<int64_t>(to, 0, int64_t(count)));
    return {first, std::max(first, last)};
}

} // namespace

// ---------------------------------------------------------------------------------------
// Creation

std::shared_ptr<SoundAnimation> SoundAnimation::create() {
    std::shared_ptr<SoundAnimation> animation(new SoundAnimation());
    animation->init();
    return animation;
}

std::shared_ptr<SoundAnimation> SoundAnimation::createWithFolder(const std::string& folder,
                                                                 std::optional<SoundNames> sounds, bool pngs,
                                                                 bool loadImagesPaths) {
    std::shared_ptr<SoundAnimation> animation(new SoundAnimation());
    animation->initWithFolder(folder, std::move(sounds), pngs, loadImagesPaths);
    return animation;
}

std::shared_ptr<SoundAnimation> SoundAnimation::animationWithFolder(const std::string& folder,
                                                                    std::optional<SoundNames> sounds) {
    return createWithFolder(folder, std::move(sounds));
}

std::shared_ptr<SoundAnimation>
SoundAnimation::animationWithFolderWithSound(const std::string& folder, std::optional<std::string> sound) {
    std::optional<SoundNames> sounds;
    if (sound) sounds = SoundNames{*sound};
    return createWithFolder(folder, std::move(sounds));
}

std::shared_ptr<SoundAnimation>
SoundAnimation::animationWithFolderFromFrame(const std::string& folder, int32_t from, int32_t to,
                                             std::optional<SoundNames> sounds) {
    std::shared_ptr<SoundAnimation> animation(new SoundAnimation());
    animation->initWithFolderFromFrame(folder, from, to, std::move(sounds));
    return animation;
}

SoundAnimation::~SoundAnimation() = default;

void SoundAnimation::init() {
    setAnimationPaused(true);
    repeatCount_ = 1;
}

void SoundAnimation::initWithFolder(const std::string& folder, std::optional<SoundNames> sounds, bool pngs,
                                    bool loadImagesPaths) {
    init();
    loadPngImages_ = pngs;
    if (loadImagesPaths) images_ = getImagesFromFolder(folder);
    soundIDs_ = getSoundPathsFromNames(sounds);
    soundFilenames_ = std::move(sounds);
    imagesFolderName_ = folder;
}

void SoundAnimation::initWithFolderFromFrame(const std::string& folder, int32_t from, int32_t to,
                                             std::optional<SoundNames> sounds) {
    initWithFolder(folder, std::move(sounds), false, true);
    // Both ends included.
    const auto [first, last] = clampedRange(from, int64_t(to) + 1, images_.size());
    setImages(FramePaths(images_.begin() + long(first), images_.begin() + long(last)));
}

std::shared_ptr<BacteriaAnimation> BacteriaAnimation::animationWithFolder(const std::string& folder,
                                                                          std::optional<SoundNames> sounds) {
    std::shared_ptr<BacteriaAnimation> animation(new BacteriaAnimation());
    animation->initWithFolder(folder, std::move(sounds), false, true);
    return animation;
}

std::shared_ptr<BacteriaAnimation>
BacteriaAnimation::animationWithFolderWithSound(const std::string& folder, std::optional<std::string> sound) {
    std::optional<SoundNames> sounds;
    if (sound) sounds = SoundNames{*sound};
    return animationWithFolder(folder, std::move(sounds));
}

SoundAnimation::FramePaths BacteriaAnimation::getImagesFromFolder(const std::string& folder) {
    return getImagesFromFolderAndImageType(folder, "png");
}

// ---------------------------------------------------------------------------------------
// Frame files and sounds

SoundAnimation::FramePaths SoundAnimation::getImagesFromFolderAndImageType(const std::string& folder,
                                                                           const std::string& imageType) {
    const std::string directory =
        (plat::Device::isTablet() ? "AnimationsBacteriaIpad/" : "AnimationsBacteria/") + folder;
    FramePaths paths = plat::Bundle::pathsForResourcesOfType(imageType, directory);
    // The listen pose is a single still picture.
    if (folder == kListenFolderName && paths.size() > 1) paths.resize(1);
    return paths;
}

SoundAnimation::FramePaths SoundAnimation::getImagesFromFolder(const std::string& folder) {
    return getImagesFromFolderAndImageType(folder, loadPngImages_ ? "png" : "jpg");
}

std::optional<SoundAnimation::SoundNames>
SoundAnimation::getSoundPathsFromNames(const std::optional<SoundNames>& names) {
    if (!names) return std::nullopt;
    SoundNames paths;
    paths.reserve(names->size());
    for (const std::string& name : *names) {
        std::optional<std::string> path = getSoundPath(name);
        paths.push_back(path ? *path : getSoundPathInDocuments(name));
    }
    return paths;
}

std::optional<std::string> SoundAnimation::getSoundPath(const std::string& name) {
    return getSoundPathOfType(name, "wav");
}

std::optional<std::string> SoundAnimation::getSoundPathOfType(const std::string& name,
                                                              const std::string& type) {
    return plat::Bundle::pathForResource(name, type, kSoundsFolder);
}

std::string SoundAnimation::getSoundPathInDocuments(const std::string& name) {
    return plat::Paths::appendPathComponent(plat::Paths::documentsDirectory(), name + ".wav");
}

// ---------------------------------------------------------------------------------------
// Class-wide state

plat::ImageRef SoundAnimation::loadCachedImageWithPath(const std::string& path) {
    return FrameImageCache::loadCachedImageWithPath(path);
}

void SoundAnimation::clearStaticContent() {
    FrameImageCache::clearStaticContent();
}

plat::ImageRef SoundAnimation::animationStartImage() {
    RestingPose& pose = restingPose();
    std::lock_guard lock(pose.mutex);
    return pose.image;
}

std::string SoundAnimation::animationStartImagePath() {
    RestingPose& pose = restingPose();
    std::lock_guard lock(pose.mutex);
    return pose.path;
}

void SoundAnimation::setAnimationStartImagePath(const std::string& path) {
    plat::ImageRef image = readImageFile(path); // decoded outside the lock
    RestingPose& pose = restingPose();
    std::lock_guard lock(pose.mutex);
    pose.path = path;
    pose.image = std::move(image);
}

// ---------------------------------------------------------------------------------------
// Play control

void SoundAnimation::setAnimationPaused(bool paused) {
    animationPaused_ = paused;
}

bool SoundAnimation::isPlaying() const {
    std::shared_ptr<plat::Timer> timer = timer_.lock();
    return timer && timer->isValid();
}

void SoundAnimation::play(std::shared_ptr<plat::ImageView> view) {
    layerView_ = view;
    repeatCountCurrent_ = repeatCount_;
    resetCurrentFrame();
    animationPaused_ = false;
    animationStart_ = true;
    animationFinished_ = false;
    waitingForSoundSync_.store(false, std::memory_order_release);
    animationStartTime_.store(plat::now(), std::memory_order_relaxed);
    animationFrameCount_ = 0;

    // Keep this animation alive across the tick: a delegate may let go of it.
    std::shared_ptr<SoundAnimation> self = shared_from_this();
    if (!isPlaying()) {
        // The timer keeps the animation and its view alive until it is invalidated.
        timer_ = plat::RunLoop::main().scheduleTimer(kFrameInterval, true,
                                                     [self, view](plat::Timer&) { self->playNextFrame(); });
        timerView_ = view;
    }
    playNextFrame();
    ZIZodureduv::animStartEvent(imagesFolderName_);
}

void SoundAnimation::stopTimer() {
    if (std::shared_ptr<plat::Timer> timer = timer_.lock()) timer->invalidate();
    timer_.reset();
    timerView_.reset();
}

void SoundAnimation::setWaitingForSoundSync(bool waiting) {
    waitingForSoundSync_.store(waiting, std::memory_order_release);
}

bool SoundAnimation::waitingForSoundSync() const {
    return waitingForSoundSync_.load(std::memory_order_acquire);
}

void SoundAnimation::doSoundSyncWithTimeInterval(double startTime) {
    // The start time must be in place before the main thread sees the frames released.
    animationStartTime_.store(startTime, std::memory_order_relaxed);
    waitingForSoundSync_.store(false, std::memory_order_release);
}

// ---------------------------------------------------------------------------------------
// The tick

int32_t SoundAnimation::animationTimeFrameNumber() const {
    const double elapsed = plat::now() - animationStartTime_.load(std::memory_order_relaxed);
    return static_cast<int32_t>(std::round(elapsed * 10.0) + 1.0);
}

double SoundAnimation::getTimestampCorrection() const {
    const double elapsed = plat::now() - animationStartTime_.load(std::memory_order_relaxed);
    return (animationFrameCount_ - (1.0 + elapsed * 10.0)) / 10.0;
}

void SoundAnimation::playNextFrame() {
    // Once per frame still due: a stalled main thread catches up here, one dropped frame
    // per turn, and shows only the frame due now.
    for (;;) {
        if (animationPaused_) {
            stopTimer();
            return;
        }
        if (waitingForSoundSync_.load(std::memory_order_acquire)) return;

        const int32_t due = animationTimeFrameNumber();
        if (due <= animationFrameCount_) return;

        if (animationFinished_) {
            stopTimer();
            animationPaused_ = true;
            ZIZodureduv::animFinishedEvent(imagesFolderName_);
            onAnimationFinished();
            if (delegate_) delegate_->animationDidFinish(*this);
            return;
        }

        if (currentFrame_ == soundFrameStart_) playSound();

        const std::optional<std::string> path = nextFramePath();
        ++currentFrame_;

        bool finishing = false;
        if (currentFrame_ == static_cast<int32_t>(images_.size()) || !path) {
            if (repeatCount_ == 0) {
                currentFrame_ = 0;
            } else if (--repeatCountCurrent_ > 0) {
                currentFrame_ = 0;
            } else {
                finishing = true;
            }
        }
        ++animationFrameCount_;

        // A one-frame animation sets its picture only at the start of a play.
        const bool show = path && (animationStart_ || images_.size() != 1);
        if (finishing) animationFinished_ = true;
        animationStart_ = false;

        if (due > animationFrameCount_) {
            if (path) addNewAnimationRecordingImage(*path);
            continue;
        }
        if (show) {
            if (std::shared_ptr<plat::ImageView> view = timerView_.lock())
                view->setImage(loadImageWithPath(*path));
            addNewAnimationRecordingImage(*path);
        }
        return;
    }
}

std::optional<std::string> SoundAnimation::nextFramePath() {
    return frameAt(currentFrame_);
}

std::optional<std::string> SoundAnimation::frameAt(int32_t index) const {
    if (index < 0 || index >= static_cast<int32_t>(images_.size())) return std::nullopt;
    return images_[static_cast<size_t>(index)];
}

plat::ImageRef SoundAnimation::loadImageWithPath(const std::string& path) const {
    return isCachedAnimation_ ? loadCachedImageWithPath(path) : readImageFile(path);
}

void SoundAnimation::addNewAnimationRecordingImage(const std::string& path) {
    if (imagesFolderName_ == kListenFolderName) return;
    AnimationFrameRecorder* recorder = AnimationFrameRecorder::installed();
    if (!recorder) return;
    const double correction = getTimestampCorrection();
    if (layerIndex_ == 0) {
        recorder->addImageWithTimestampCorrection(path, correction);
        return;
    }
    plat::Point origin;
    if (std::shared_ptr<plat::ImageView> view = layerView_.lock()) origin = view->frame().origin;
    recorder->addImageAtLayer(path, layerIndex_, origin, 1.0f, correction);
}

// ---------------------------------------------------------------------------------------
// Sound

void SoundAnimation::playSound() {
    if (!soundFilenames_ || !soundIDs_ || soundIDs_->empty()) return; // a choice among none plays none
    std::optional<std::string> entry;
    if (usePermutationForSounds_) {
        if (!permutationForSounds_)
            permutationForSounds_ = std::make_unique<PermutationGenerator<std::string>>(*soundIDs_);
        entry = permutationForSounds_->nextObject();
    } else {
        const uint32_t draw = plat::random32();
        entry = (*soundIDs_)[draw % soundIDs_->size()];
    }
    audioQueuePlayFile(entry);
}

void SoundAnimation::audioQueuePlayFile(const std::optional<std::string>& path) {
    if (!path || !delegate_ || !delegate_->answersAnimationPlaySound()) return;
    if (waitForSoundSync_) {
        waitingForSoundSync_.store(true, std::memory_order_release);
        waitForSoundSync_ = false;
    }
    delegate_->animationPlaySound(*path);
}

// ---------------------------------------------------------------------------------------
// Other operations

void SoundAnimation::resetAnimation() {
    std::shared_ptr<plat::ImageView> view = imageView_.lock();
    if (view && !images_.empty()) view->setImage(loadImageWithPath(images_.front()));
}

void SoundAnimation::loadAllImagesIntoCacheNow() {
    if (!isCachedAnimation_) return;
    for (const std::string& path : images_)
        loadCachedImageWithPath(path);
}

void SoundAnimation::addCurrentFrameToRecording() {
    if (std::optional<std::string> path = nextFramePath()) addNewAnimationRecordingImage(*path);
}

// ---------------------------------------------------------------------------------------
// Frame-list editors

void SoundAnimation::extendAnimationAtEndWithFrame(const std::string& path, int32_t count) {
    FramePaths frames = images_;
    for (int32_t i = 0; i < count; ++i)
        frames.push_back(path);
    setImages(std::move(frames));
}

void SoundAnimation::extendAnimationAtBeginningWithFrame(const std::string& path, int32_t count) {
    FramePaths frames(static_cast<size_t>(std::max(count, 0)), path);
    frames.insert(frames.end(), images_.begin(), images_.end());
    setImages(std::move(frames));
}

void SoundAnimation::extendAnimationAtEndWithLastFrames(int32_t count, int32_t repeat) {
    const auto [first, last] =
        clampedRange(int64_t(images_.size()) - count, int64_t(images_.size()), images_.size());
    FramePaths frames = images_;
    for (int32_t i = 0; i < repeat; ++i)
        frames.insert(frames.end(), images_.begin() + long(first), images_.begin() + long(last));
    setImages(std::move(frames));
}

void SoundAnimation::extendAnimationAtEndWithReverseAnimation(const SoundAnimation& other) {
    FramePaths frames = images_;
    frames.insert(frames.end(), other.images_.rbegin(), other.images_.rend());
    setImages(std::move(frames));
}

void SoundAnimation::extendAnimationAtEndWithAnimation(const SoundAnimation& other) {
    extendAnimationAtEndWithAnimation(other, 0, int32_t(other.images_.size()));
}

void SoundAnimation::extendAnimationAtEndWithAnimation(const SoundAnimation& other, int32_t from,
                                                       int32_t to) {
    extendAnimationAtFrame(int32_t(images_.size()), other, from, to);
}

void SoundAnimation::extendAnimationAtBeginningWithAnimation(const SoundAnimation& other) {
    extendAnimationAtBeginningWithAnimation(other, 0, int32_t(other.images_.size()));
}

void SoundAnimation::extendAnimationAtBeginningWithAnimation(const SoundAnimation& other, int32_t from,
                                                             int32_t to) {
    extendAnimationAtFrame(0, other, from, to);
}

void SoundAnimation::extendAnimationAtFrame(int32_t at, const SoundAnimation& other, int32_t from,
                                            int32_t to) {
    // Copied first: `other` may be this animation.
    const auto [first, last] = clampedRange(from, to, other.images_.size());
    const FramePaths inserted(other.images_.begin() + long(first), other.images_.begin() + long(last));
    FramePaths frames = images_;
    const auto position = static_cast<long>(std::clamp<int64_t>(at, 0, int64_t(frames.size())));
    frames.insert(frames.begin() + position, inserted.begin(), inserted.end());
    setImages(std::move(frames));
}

void SoundAnimation::extendFrameAtIndex(int32_t index, int32_t repeat) {
    if (index < 0 || index >= int32_t(images_.size()) || repeat <= 0) return;
    FramePaths frames = images_;
    const std::string frame = frames[size_t(index)];
    frames.insert(frames.begin() + index, size_t(repeat), frame);
    setImages(std::move(frames));
}

SoundAnimation::FramePaths SoundAnimation::deleteAnimationFramesFrom(int32_t from) {
    const size_t keep = clampedRange(from, from, images_.size()).first;
    FramePaths removed(images_.begin() + long(keep), images_.end());
    setImages(FramePaths(images_.begin(), images_.begin() + long(keep)));
    return removed;
}
