#include "animation/TouchS.h"

#include "platform/ui/Touch.h"

void TouchS::setOrigTouch(const plat::Touch* touch) {
    origTouch_ = touch;
    origTouchId_ = touch ? touch->identifier() : 0;
}

bool TouchS::follows(const plat::Touch* touch) const {
    return touch && origTouch_ && touch->identifier() == origTouchId_;
}
