#include "recording/RecordingAnimation.h"

#include "recording/AnimRecording.h"

#include "platform/ui/ImageView.h"

std::shared_ptr<RecordingAnimation> RecordingAnimation::initWithRecording(AnimRecording* take) {
    std::shared_ptr<RecordingAnimation> animation(new RecordingAnimation());
    animation->init();
    animation->setRepeatCount(1);
    animation->setImagesFolderName(kFolderName);
    animation->animRecording_ = take;
    return animation;
}

void RecordingAnimation::play(std::shared_ptr<plat::ImageView> view) {
    // Views left by a replay stopped without hideAllLayerViews would pile up under the new ones.
    hideAllLayerViews();
    baseImgView_ = view;
    totalFramesPlayed_ = 0;
    if (animRecording_)
        for (int32_t layer : animRecording_->getLayersKeys())
            getImageViewForLayerImage(std::to_string(layer));
    SoundAnimation::play(std::move(view));
}

std::optional<std::string> RecordingAnimation::nextFramePath() {
    if (!animRecording_) return std::nullopt;
    const std::vector<AnimLayeredImage>& frames = animRecording_->imagePaths();
    if (totalFramesPlayed_ < 0 || static_cast<size_t>(totalFramesPlayed_) >= frames.size())
        return std::nullopt;

    const AnimLayeredImage& frame = frames[static_cast<size_t>(totalFramesPlayed_)];
    for (const AnimRecordingImage& event : frame.layeredImages()) {
        const std::shared_ptr<plat::ImageView> view = getImageViewForLayerImage(event.layerIndexKey());
        if (event.isNullImage()) {
            view->setImage(nullptr);
            view->setHidden(true);
            continue;
        }
        plat::ImageRef image = loadCachedImageWithPath(*event.imagePath);
        const plat::Size size =
            image ? plat::Size{double(image->width()), double(image->height())} : plat::Size{};
        view->setImage(std::move(image));
        view->setFrame(plat::Rect(event.imagePosition, size));
        view->setHidden(false);
        view->setAlpha(event.imageOpacity);
    }
    ++totalFramesPlayed_;
    return frame.baseImagePath();
}

void RecordingAnimation::onAnimationFinished() {
    hideAllLayerViews();
}

std::shared_ptr<plat::ImageView> RecordingAnimation::getImageViewForLayerImage(const std::string& key) {
    if (const auto found = layerViews_.find(key); found != layerViews_.end()) return found->second;
    if (layerViews_.empty()) layerViews_.reserve(10);
    auto view = std::make_shared<plat::ImageView>();
    view->setHidden(true);
    layerViews_.emplace(key, view);
    if (const std::shared_ptr<plat::ImageView> base = baseImgView_.lock()) base->addSubview(view);
    return view;
}

void RecordingAnimation::hideAllLayerViews() {
    for (const auto& [key, view] : layerViews_) {
        view->setHidden(true);
        view->removeFromSuperview();
    }
    layerViews_.clear();
}
