// The frame-animation engine: a list of image files shown one after another on an image
// view at 10 frames per second, on a wall-clock schedule. When the clock has run ahead the
// engine drops frames rather than slowing down, and it reports every frame of the schedule,
// shown or dropped, to the take with the time it was due, so a recorded performance
// replays with the same timing. One sound effect per pass goes to the delegate.
//
// Also holds the program-wide resting pose of a character and the shared frame cache.
//
// Threads: everything runs on the main thread except doSoundSyncWithTimeInterval (the
// audio output's thread) and loadCachedImageWithPath (the export thread).
#pragma once

#include "animation/PermutationGenerator.h"
#include "platform/graphics/Image.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace plat {
class ImageView;
class Timer;
} // namespace plat

class SoundAnimation;

// Every message has a default that does nothing.
class SoundAnimationDelegate {
  public:
    // The animation finished by itself; never sent for a pause.
    virtual void animationDidFinish(SoundAnimation& animation) { (void)animation; }

    // Whether this delegate plays animations' sounds. Only a delegate that answers true is
    // sent animationPlaySound, and only for such a delegate does a sound arm the
    // sound-sync hold (setWaitForSoundSync).
    virtual bool answersAnimationPlaySound() const { return false; }
    virtual void animationPlaySound(const std::string& path) { (void)path; }

  protected:
    ~SoundAnimationDelegate() = default;
};

class SoundAnimation : public std::enable_shared_from_this<SoundAnimation> {
  public:
    using SoundNames = std::vector<std::string>;
    using FramePaths = std::vector<std::string>;

    static constexpr double kFrameInterval = 0.1;
    static constexpr const char* kListenFolderName = "listen"; // never reported to the take

    // Creation. Every animation starts paused with a repeat count of 1.
    //
    // An empty animation.
    static std::shared_ptr<SoundAnimation> create();
    // The frames of bundle folder `folder` (PNG or JPEG files), unless loadImagesPaths is
    // false; the sounds are names in the bundle's "SoundsBacteria" folder (or, failing
    // that, in Documents); none means an animation without sound.
    static std::shared_ptr<SoundAnimation> createWithFolder(const std::string& folder,
                                                            std::optional<SoundNames> sounds,
                                                            bool pngs = false, bool loadImagesPaths = true);
    // JPEG frames.
    static std::shared_ptr<SoundAnimation> animationWithFolder(const std::string& folder,
                                                               std::optional<SoundNames> sounds);
    static std::shared_ptr<SoundAnimation> animationWithFolderWithSound(const std::string& folder,
                                                                        std::optional<std::string> sound);
    // Frames `from` to `to` of the folder, both included.
    static std::shared_ptr<SoundAnimation> animationWithFolderFromFrame(const std::string& folder,
                                                                        int32_t from, int32_t to,
                                                                        std::optional<SoundNames> sounds);

    virtual ~SoundAnimation();
    SoundAnimation(const SoundAnimation&) = delete;
    SoundAnimation& operator=(const SoundAnimation&) = delete;

    // Frame files and sounds.
    //
    // Files of `imageType` in bundle folder "AnimationsBacteria/<folder>" (on a tablet
    // "AnimationsBacteriaIpad/<folder>"), sorted by name with numbers compared as numbers.
    // Of the folder "listen" only the first file.
    static FramePaths getImagesFromFolderAndImageType(const std::string& folder,
                                                      const std::string& imageType);
    // PNG files when loadPngImages is set, else JPEG ("jpg").
    virtual FramePaths getImagesFromFolder(const std::string& folder);
    static std::optional<SoundNames> getSoundPathsFromNames(const std::optional<SoundNames>& names);
    static std::optional<std::string> getSoundPath(const std::string& name); // a "wav" file
    static std::optional<std::string> getSoundPathOfType(const std::string& name, const std::string& type);
    // "<name>.wav" in the documents folder, whether or not it exists.
    static std::string getSoundPathInDocuments(const std::string& name);

    // The shared frame cache; any thread. A file that cannot be read gives nullptr.
    static plat::ImageRef loadCachedImageWithPath(const std::string& path);
    // Lets go of the shared frame cache (on a memory warning).
    static void clearStaticContent();

    // The program-wide resting pose of a character. The image is read straight from the
    // file (nullptr when it cannot be read), not through the cache.
    static plat::ImageRef animationStartImage();
    static std::string animationStartImagePath();
    static void setAnimationStartImagePath(const std::string& path);

    // Play control.
    //
    // Starts or restarts the animation on `view`: frame 1 at once, then one frame per 0.1 s.
    // A restart keeps the running timer, and with it the view it shows frames on.
    virtual void play(std::shared_ptr<plat::ImageView> view);
    // Pausing takes effect at the next tick, which drops the timer.
    virtual void setAnimationPaused(bool paused);
    bool animationPaused() const { return animationPaused_; }
    bool animationFinished() const { return animationFinished_; }
    bool isPlaying() const; // has a live timer

    // Frame holding for sound synchronisation.
    void setWaitingForSoundSync(bool waiting);
    bool waitingForSoundSync() const;
    // Any thread (the audio output's): restarts the schedule at `startTime` (wall-clock
    // seconds) and releases the held frames.
    void doSoundSyncWithTimeInterval(double startTime);
    // When armed, the next sound handed to the delegate starts holding the frames.
    void setWaitForSoundSync(bool wait) { waitForSoundSync_ = wait; }
    bool waitForSoundSync() const { return waitForSoundSync_; }

    // Plain accessors.
    int32_t repeatCount() const { return repeatCount_; }
    void setRepeatCount(int32_t count) { repeatCount_ = count; } // 0 loops until paused
    const FramePaths& images() const { return images_; }
    void setImages(FramePaths images) { images_ = std::move(images); }
    const std::string& imagesFolderName() const { return imagesFolderName_; }
    void setImagesFolderName(std::string name) { imagesFolderName_ = std::move(name); }
    const std::optional<SoundNames>& soundFilenames() const { return soundFilenames_; }
    void setSoundFilenames(std::optional<SoundNames> names) { soundFilenames_ = std::move(names); }
    const std::optional<SoundNames>& soundIDs() const { return soundIDs_; }
    SoundAnimationDelegate* delegate() const { return delegate_; }
    void setDelegate(SoundAnimationDelegate* delegate) { delegate_ = delegate; } // not owned
    int32_t layerIndex() const { return layerIndex_; }
    void setLayerIndex(int32_t index) { layerIndex_ = index; } // 0 = the take's base layer
    bool isCachedAnimation() const { return isCachedAnimation_; }
    void setIsCachedAnimation(bool cached) { isCachedAnimation_ = cached; }
    bool loadPngImages() const { return loadPngImages_; }
    int32_t currentFrame() const { return currentFrame_; }
    void setCurrentFrame(int32_t frame) { currentFrame_ = frame; }
    int32_t soundFrameStart() const { return soundFrameStart_; }
    void setSoundFrameStart(int32_t frame) { soundFrameStart_ = frame; }
    bool usePermutationForSounds() const { return usePermutationForSounds_; }
    void setUsePermutationForSounds(bool use) { usePermutationForSounds_ = use; }
    // The view the base resetAnimation shows the first frame in (not owned).
    void setImageView(const std::shared_ptr<plat::ImageView>& view) { imageView_ = view; }
    int32_t animationFrameCount() const { return animationFrameCount_; }
    double animationStartTime() const { return animationStartTime_.load(std::memory_order_relaxed); }

    // Hooks a subclass may replace.
    //
    // The next frame's path, or none at the end of the list (which ends the pass).
    virtual std::optional<std::string> nextFramePath();
    virtual void resetCurrentFrame() { currentFrame_ = 0; } // at the start of every play
    virtual void onAnimationFinished() {}                   // before the delegate hears of it
    virtual void playSound();                               // at the first frame of each pass
    // Shows the first frame in the image view.
    virtual void resetAnimation();

    // Frame-list editors; each builds a new list and stores it with setImages.
    void extendAnimationAtEndWithFrame(const std::string& path, int32_t count);
    void extendAnimationAtBeginningWithFrame(const std::string& path, int32_t count);
    // `repeat` times, the last `count` frames again in order.
    void extendAnimationAtEndWithLastFrames(int32_t count, int32_t repeat);
    void extendAnimationAtEndWithReverseAnimation(const SoundAnimation& other);
    void extendAnimationAtEndWithAnimation(const SoundAnimation& other);
    // The other's frames from index `from` while below `to` and below its count.
    void extendAnimationAtEndWithAnimation(const SoundAnimation& other, int32_t from, int32_t to);
    void extendAnimationAtBeginningWithAnimation(const SoundAnimation& other);
    void extendAnimationAtBeginningWithAnimation(const SoundAnimation& other, int32_t from, int32_t to);
    // Inserts the other's frames `from` to `to` - 1 before index `at`.
    void extendAnimationAtFrame(int32_t at, const SoundAnimation& other, int32_t from, int32_t to);
    // Inserts `repeat` more copies of frame `index` at that index.
    void extendFrameAtIndex(int32_t index, int32_t repeat);
    // Keeps frames 0 to `from` - 1; returns the removed ones.
    FramePaths deleteAnimationFramesFrom(int32_t from);

    // Offered; unused by the program.
    void loadAllImagesIntoCacheNow();
    void addCurrentFrameToRecording();
    void resetFrameNumber() { currentFrame_ = 0; }

  protected:
    SoundAnimation() = default;

    // Initialisers, run by the factories once the object exists so that a subclass's
    // overrides apply. init pauses the animation through setAnimationPaused.
    virtual void init();
    void initWithFolder(const std::string& folder, std::optional<SoundNames> sounds, bool pngs,
                        bool loadImagesPaths);
    void initWithFolderFromFrame(const std::string& folder, int32_t from, int32_t to,
                                 std::optional<SoundNames> sounds);
    void setLoadPngImages(bool png) { loadPngImages_ = png; }
    // The frame at `index`, or none outside the list.
    std::optional<std::string> frameAt(int32_t index) const;

    // The tick: produces every frame due by now, reporting dropped ones to the take.
    void playNextFrame();
    // The frame of the schedule due now (frame 1 at the start).
    int32_t animationTimeFrameNumber() const;
    // Due time of the frame just produced minus now, in seconds.
    double getTimestampCorrection() const;
    void addNewAnimationRecordingImage(const std::string& path);
    plat::ImageRef loadImageWithPath(const std::string& path) const;
    void audioQueuePlayFile(const std::optional<std::string>& path);

  private:
    void stopTimer();

    std::optional<SoundNames> soundFilenames_;
    std::optional<SoundNames> soundIDs_;
    std::string imagesFolderName_;
    FramePaths images_;
    int32_t repeatCount_ = 0;
    int32_t repeatCountCurrent_ = 0;
    int32_t currentFrame_ = 0;
    bool animationPaused_ = false;
    bool animationStart_ = false;
    bool animationFinished_ = false;
    SoundAnimationDelegate* delegate_ = nullptr;
    // The run loop owns the timer and the timer owns this animation and its view while it
    // plays; here only weak references, so nothing is kept alive in a cycle.
    std::weak_ptr<plat::Timer> timer_;
    std::weak_ptr<plat::ImageView> timerView_;
    std::weak_ptr<plat::ImageView> imageView_;
    int32_t soundFrameStart_ = 0;
    bool isCachedAnimation_ = false;
    bool loadPngImages_ = false;
    int32_t layerIndex_ = 0;
    std::weak_ptr<plat::ImageView> layerView_;
    // Written by the audio output's thread in doSoundSyncWithTimeInterval before it
    // releases waitingForSoundSync_; the tick reads it after acquiring that flag.
    std::atomic<double> animationStartTime_{0.0};
    int32_t animationFrameCount_ = 0;
    bool waitForSoundSync_ = false;
    std::atomic<bool> waitingForSoundSync_{false};
    bool usePermutationForSounds_ = false;
    std::unique_ptr<PermutationGenerator<std::string>> permutationForSounds_;
};

// The engine as the characters use it: frames are always PNG files.
class BacteriaAnimation : public SoundAnimation {
  public:
    static std::shared_ptr<BacteriaAnimation> animationWithFolder(const std::string& folder,
                                                                  std::optional<SoundNames> sounds);
    static std::shared_ptr<BacteriaAnimation> animationWithFolderWithSound(const std::string& folder,
                                                                           std::optional<std::string> sound);

    FramePaths getImagesFromFolder(const std::string& folder) override;

  protected:
    BacteriaAnimation() = default;
};
