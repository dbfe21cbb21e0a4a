#include "platform/ui/ViewAnimation.h"

#include "platform/foundation/Clock.h"
#include "platform/foundation/RunLoop.h"

#include <memory>
#include <vector>

namespace plat {

namespace {

struct Block {
    std::string id;
    uint64_t serial = 0;
    double duration = 0.2; // the platform's default
    double delay = 0.0;
    AnimationCurve curve = AnimationCurve::EaseInOut;
    double repeatCount = 1.0;
    bool autoreverses = false;
    bool fromCurrentState = false;
    std::function<void(const std::string&, bool)> didStop;
};

std::vector<Block> gBlocks;
uint64_t gNextSerial = 1;
bool gEnabled = true;

} // namespace

void ViewAnimation::beginAnimations(std::string animationId) {
    Block block;
    block.id = std::move(animationId);
    block.serial = gNextSerial++;
    gBlocks.push_back(std::move(block));
}

void ViewAnimation::setAnimationDuration(double seconds) {
    if (!gBlocks.empty()) gBlocks.back().duration = seconds;
}

void ViewAnimation::setAnimationDelay(double seconds) {
    if (!gBlocks.empty()) gBlocks.back().delay = seconds;
}

void ViewAnimation::setAnimationCurve(AnimationCurve curve) {
    if (!gBlocks.empty()) gBlocks.back().curve = curve;
}

void ViewAnimation::setAnimationRepeatCount(double count) {
    if (!gBlocks.empty()) gBlocks.back().repeatCount = count;
}

void ViewAnimation::setAnimationRepeatAutoreverses(bool autoreverses) {
    if (!gBlocks.empty()) gBlocks.back().autoreverses = autoreverses;
}

void ViewAnimation::setAnimationBeginsFromCurrentState(bool fromCurrent) {
    if (!gBlocks.empty()) gBlocks.back().fromCurrentState = fromCurrent;
}

void ViewAnimation::setAnimationDidStop(std::function<void(const std::string&, bool)> callback) {
    if (!gBlocks.empty()) gBlocks.back().didStop = std::move(callback);
}

void ViewAnimation::setAnimationTransition(ViewTransition transition, View& view) {
    ViewAnimationRecord record;
    bool fromCurrent = false;
    uint64_t serial = 0;
    if (currentBlock(record, fromCurrent, serial)) view.recordTransition(transition, record, serial);
}

void ViewAnimation::commitAnimations() {
    if (gBlocks.empty()) return;
    Block block = std::move(gBlocks.back());
    gBlocks.pop_back();
    if (!block.didStop) return;
    const double cycles =
        (block.repeatCount < 1.0 ? 1.0 : block.repeatCount) * (block.autoreverses ? 2.0 : 1.0);
    const double length = gEnabled ? block.delay + block.duration * cycles : 0.0;
    RunLoop::main().scheduleTimer(
        length, false, [didStop = std::move(block.didStop), id = block.id](Timer&) { didStop(id, true); });
}

void ViewAnimation::animate(double duration, const std::function<void()>& animations,
                            std::function<void(bool)> completion) {
    beginAnimations();
    setAnimationDuration(duration);
    if (completion)
        setAnimationDidStop([completion = std::move(completion)](const std::string&, bool finished) {
            completion(finished);
        });
    if (animations) animations();
    commitAnimations();
}

void ViewAnimation::transition(View& view, double duration, ViewTransition transition,
                               const std::function<void()>& animations,
                               std::function<void(bool)> completion) {
    beginAnimations();
    setAnimationDuration(duration);
    setAnimationTransition(transition, view);
    if (completion)
        setAnimationDidStop([completion = std::move(completion)](const std::string&, bool finished) {
            completion(finished);
        });
    if (animations) animations();
    commitAnimations();
}

bool ViewAnimation::areAnimationsEnabled() {
    return gEnabled;
}

void ViewAnimation::setAnimationsEnabled(bool enabled) {
    gEnabled = enabled;
}

bool ViewAnimation::isRecording() {
    return gEnabled && !gBlocks.empty();
}

bool ViewAnimation::currentBlock(ViewAnimationRecord& record, bool& fromCurrentState, uint64_t& serial) {
    if (!isRecording()) return false;
    const Block& block = gBlocks.back();
    record.start = plat::now() + block.delay;
    record.duration = block.duration;
    record.curve = block.curve;
    record.repeatCount = block.repeatCount;
    record.autoreverses = block.autoreverses;
    fromCurrentState = block.fromCurrentState;
    serial = block.serial;
    return true;
}

} // namespace plat
