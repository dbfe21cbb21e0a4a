#pragma once
// The main screen's toys: the donut (one character eats, and later splits in two), the pill
// (bounces for 10 s and pops what it touches) and the needle (every character goes crazy
// 2.3 s after it), with the donut button's look. One pill and one needle at a time.
//
// Threads: main thread only.
#include <memory>

class BacteriaAnimViewDelegate;
class BacteriaPillView;
class MumbletViewController;
class NeedleView;

class SceneToys final {
  public:
    // The pill and the needle report to `delegate`, as the characters do.
    SceneToys(MumbletViewController& screen, BacteriaAnimViewDelegate& delegate);
    SceneToys(const SceneToys&) = delete;
    SceneToys& operator=(const SceneToys&) = delete;

    void touchBacteriaDonut();
    void enableBacteriaMultiplyButton(bool enabled);
    void touchBacteriaPill();
    void touchBacteriaNeedle();
    void playBacteriaCrazyAnimation();
    void removePill();
    void removeNeedle();

    const std::shared_ptr<BacteriaPillView>& pillView() const { return pillView_; }
    const std::shared_ptr<NeedleView>& needleView() const { return needleView_; }

  private:
    MumbletViewController& screen_;
    BacteriaAnimViewDelegate& delegate_;
    std::shared_ptr<BacteriaPillView> pillView_;
    std::shared_ptr<NeedleView> needleView_;
};
