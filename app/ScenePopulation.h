#pragma once
// The main screen's population of characters: the first two, one more at each split and
// after the scene has stood empty, the popped ones taken out; their layers in the take and
// the chorus's voices; the 0.1 s motion step with the device's tilt, which also moves the
// pill and clears away a finished needle.
//
// Threads: main thread only.
#include "animation/BacteriaAnimView.h"
#include "platform/ui/Accelerometer.h"

#include <cstdint>
#include <memory>

class MumbletViewController;

namespace plat {
class Timer;
}

class ScenePopulation final : public plat::AccelerometerDelegate {
  public:
    explicit ScenePopulation(MumbletViewController& screen);
    ~ScenePopulation() override;
    ScenePopulation(const ScenePopulation&) = delete;
    ScenePopulation& operator=(const ScenePopulation&) = delete;

    const BacteriaAnimView::Population& characters() const { return arrBacteria_; }
    // The first two characters, reporting to `delegate`.
    void loadFirstCharacters(BacteriaAnimViewDelegate* delegate);

    // The motion step every 0.1 s from now on; stopMotion() ends it.
    void startMotion();
    void stopMotion();
    void updateBacteriaPositions();
    // A new character (next to its splitting parent, or anywhere) that reports to `delegate`.
    void addNewBacteria(BacteriaAnimView* parent, BacteriaAnimViewDelegate* delegate);
    void removeBacteria(BacteriaAnimView* character);
    void addBacteriaViewToAnimationView(const std::shared_ptr<BacteriaAnimView>& character);
    // The lowest recording layer from 1 up that no character uses.
    int32_t getNewLayerIndex() const;
    // Characters not popped, plus those eating or splitting (they count twice).
    int32_t bacteriaCount() const;
    bool areBacteriasExtincted() const { return arrBacteria_.empty(); }
    // One chorus voice per character view.
    void updateBacteriaVoicesCount();
    // The pill in front of the characters and the needle in front of everything.
    void updateSubviewOrder();
    // A random speed: each component 2.4 to 4.0 points per step, with a random sign.
    static FloatPoint rndVector();
    // A take records while a character listens: the scene stands still.
    bool isRecordingAndListeningInProgress() const;
    // Every character paused and hidden, or shown with an idle animation; popped ones go.
    void setAnimationsActive(bool active);

    double lastBacteriaExtinction() const { return lastBacteriaExtinction_; }
    FloatPoint currentAcceleration() const { return currentAcceleration_; }
    void accelerometer(plat::Accelerometer& accelerometer, const plat::Acceleration& acceleration) override;

  private:
    MumbletViewController& screen_;
    BacteriaAnimView::Population arrBacteria_;
    int32_t bacteriaId_ = 0;
    double lastBacteriaExtinction_ = 0.0;
    FloatPoint currentAcceleration_;
    std::shared_ptr<plat::Timer> positionTimer_;
};
