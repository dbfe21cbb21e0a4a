#include "animation/TalkAnimation.h"

#include "platform/foundation/Random.h"

#include <algorithm>

std::shared_ptr<TalkAnimation> TalkAnimation::create() {
    return createWithImagesType(false);
}

std::shared_ptr<TalkAnimation> TalkAnimation::createWithImagesType(bool png, const std::string& folder) {
    std::shared_ptr<TalkAnimation> animation(new TalkAnimation());
    animation->initWithImagesType(png, folder);
    return animation;
}

void TalkAnimation::initWithImagesType(bool png, const std::string& folder) {
    init();
    setLoadPngImages(png);
    setRepeatCount(0);
    setImagesFolderName(folder);
    setImages(getImagesFromFolder(folder));
}

TalkAnimation::LevelsRef TalkAnimation::makeLevels(const int* levels, int count, int chunksToRepeatAtEnd) {
    auto list = std::make_shared<Levels>();
    if (!levels) return list;
    count = std::max(count, 1);
    const int repeat = std::clamp(chunksToRepeatAtEnd, 0, count);
    list->reserve(size_t(count + repeat));
    list->assign(levels, levels + count);
    list->insert(list->end(), levels + (count - repeat), levels + count);
    return list;
}

void TalkAnimation::setAudioChunks(const int* levels, int count, int chunksToRepeatAtEnd) {
    setAudioChunks(makeLevels(levels, count, chunksToRepeatAtEnd));
}

int32_t TalkAnimation::mouthFrameForLevel(int32_t level) {
    if (level < 4000) return int32_t(plat::random32() & 3u) + 1;
    if (level <= 10023) return level >> 10;
    return std::min(10 + (level - 10024) / 4400, 15);
}

bool TalkAnimation::isTalkAnimationOutOfSoundBins() const {
    const LevelsRef levels = audioChunks();
    return !levels || totalFramesPlayed_ >= int32_t(levels->size());
}

std::optional<std::string> TalkAnimation::nextFramePath() {
    const LevelsRef levels = audioChunks();
    if (!levels || totalFramesPlayed_ >= int32_t(levels->size())) return getImageAtIndex(0);
    const int32_t frame = mouthFrameForLevel((*levels)[size_t(totalFramesPlayed_)]);
    ++totalFramesPlayed_;
    return getImageAtIndex(frame);
}

std::optional<std::string> TalkAnimation::getImageAtIndex(int32_t index) const {
    // A talk folder short of frames ends the pass rather than reading past its end.
    if (index < 0 || index >= int32_t(images().size())) return std::nullopt;
    return images()[size_t(index)];
}

void TalkAnimation::play(std::shared_ptr<plat::ImageView> view) {
    resetTalkAnimation();
    SoundAnimation::play(std::move(view));
}
