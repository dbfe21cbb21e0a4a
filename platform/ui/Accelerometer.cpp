#include "platform/ui/Accelerometer.h"

#include "platform/foundation/Clock.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Notifications.h"

namespace plat {

Accelerometer& Accelerometer::sharedAccelerometer() {
    static Accelerometer accelerometer;
    return accelerometer;
}

void Accelerometer::setDelegate(AccelerometerDelegate* delegate) {
    if (delegate == delegate_ && timer_) return;
    delegate_ = delegate;
    reschedule();
}

void Accelerometer::setUpdateInterval(double seconds) {
    if (seconds == updateInterval_ && timer_) return;
    updateInterval_ = seconds;
    reschedule();
}

void Accelerometer::setAcceleration(double x, double y, double z) {
    current_.x = x;
    current_.y = y;
    current_.z = z;
    const DeviceOrientation orientation = deviceOrientationFor(x, y, z, orientation_);
    if (orientation == orientation_) return;
    orientation_ = orientation;
    NotificationCenter::defaultCenter().post(kDeviceOrientationDidChangeNotification, this, orientation);
}

DeviceOrientation currentDeviceOrientation() {
    return Accelerometer::sharedAccelerometer().deviceOrientation();
}

void Accelerometer::reschedule() {
    if (timer_) timer_->invalidate();
    timer_.reset();
    if (!delegate_ || updateInterval_ <= 0.0) return;
    timer_ = RunLoop::main().scheduleTimer(updateInterval_, true, [this](Timer&) {
        current_.timestamp = plat::now();
        if (delegate_) delegate_->accelerometer(*this, current_);
    });
}

void Accelerometer::reset() {
    delegate_ = nullptr;
    updateInterval_ = 0.1;
    current_ = Acceleration();
    orientation_ = DeviceOrientation::FaceUp;
    reschedule();
}

} // namespace plat
