#pragma once
// The shared accelerometer: hands its delegate the device's acceleration at a fixed update
// interval on the main run loop while a delegate is set.
//
// Gives: the delegate, the update interval (0.1 s unless set) and the acceleration the
// front end last injected (arrow keys on the desktop, the event script when headless);
// until then the device lies flat, face up: (0, 0, -1). The device orientation follows
// each injected acceleration (Orientation.h); a change posts
// kDeviceOrientationDidChangeNotification with the new DeviceOrientation as its object.
// Leaves out: real sensors, gyroscope, shake detection. Main thread only.
#include "platform/foundation/RunLoop.h"
#include "platform/ui/Orientation.h"

#include <memory>

namespace plat {

struct Acceleration {
    double x = 0.0;
    double y = 0.0;
    double z = -1.0;
    double timestamp = 0.0;
};

class Accelerometer;

class AccelerometerDelegate {
  public:
    virtual ~AccelerometerDelegate() = default;
    virtual void accelerometer(Accelerometer&, const Acceleration&) {}
};

class Accelerometer {
  public:
    static Accelerometer& sharedAccelerometer();

    AccelerometerDelegate* delegate() const { return delegate_; }
    void setDelegate(AccelerometerDelegate* delegate);
    double updateInterval() const { return updateInterval_; }
    void setUpdateInterval(double seconds);

    // What the device measures from now on (front ends).
    void setAcceleration(double x, double y, double z);
    const Acceleration& acceleration() const { return current_; }
    DeviceOrientation deviceOrientation() const { return orientation_; }

    // Drops the delegate and the timer and lays the device flat again, face up (tests).
    void reset();

  private:
    Accelerometer() = default;
    void reschedule();

    AccelerometerDelegate* delegate_ = nullptr;
    double updateInterval_ = 0.1;
    Acceleration current_;
    DeviceOrientation orientation_ = DeviceOrientation::FaceUp;
    std::shared_ptr<Timer> timer_;
};

} // namespace plat
