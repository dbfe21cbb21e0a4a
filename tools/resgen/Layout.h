#pragma once
// Picture sizes for the two device kinds. The character views are bigger than the
// round body inside them, which leaves room above and around it for props (a donut
// flying in, tears, stars) while the body sits exactly where the character code
// expects it for touches and collisions.
#include <string>

namespace resgen {

struct DeviceLayout {
    std::string name;            // "phone" or "tablet"
    std::string animationFolder; // top folder of the character frames
    int viewWidth, viewHeight;   // one character's view
    int bodyX, bodyY, bodyDiameter;
    int screenWidth, screenHeight;
    int pillSize, pillBodyOffset, pillBodyDiameter;
    int buttonSize;      // record, donut, pill and needle buttons
    int aboutButtonSize; // the about button (drawn at twice its point size on the tablet)
    std::string suffix;  // "-60"/"-120" style name part of the buttons
    double bodyCentreX() const { return bodyX + bodyDiameter / 2.0; }
    double bodyCentreY() const { return bodyY + bodyDiameter / 2.0; }
    double bodyRadius() const { return bodyDiameter / 2.0; }
};

inline const DeviceLayout& phoneLayout() {
    static const DeviceLayout layout{
        "phone", "AnimationsBacteria", 137, 200, 22, 78, 90, 320, 480, 50, 3, 44, 60, 40, "-60"};
    return layout;
}

inline const DeviceLayout& tabletLayout() {
    static const DeviceLayout layout{
        "tablet", "AnimationsBacteriaIpad", 273, 400, 43, 161, 182, 768, 1024, 100, 5, 90, 120, 80, "-120"};
    return layout;
}

} // namespace resgen
