#pragma once
// The bacterium: a round cell with a translucent membrane, short waving cilia, a face
// and a few organelles. A Pose says how one frame differs from the resting look; all
// lengths are in body radii, measured from the body's resting centre, so the same
// poses draw the phone and the tablet frames.
#include "Layout.h"

#include <cairo.h>

#include <vector>

namespace resgen {

enum class EyeStyle {
    Open,    // round eyes; `open` closes the lids
    Happy,   // ^ ^
    Squeeze, // > <
    Spiral,  // dizzy
};

enum class MouthStyle {
    Smile,  // closed curve; `smile` < 0 frowns
    Open,   // talking / surprised: `open` from 0 to 1
    Laugh,  // wide D-shaped laugh: `open` from 0 to 1
    Oh,     // round "o": `open` from 0 to 1
    Chew,   // closed wavy line that moves with `chew`
    Tongue, // open grin with the tongue hanging out
    Zigzag, // gritted toothy grin
};

struct Eye {
    double open = 1.0;
    double lookX = 0.0, lookY = 0.0; // -1 .. 1
    double size = 1.0;
    double pupil = 1.0;
};

struct Brow {
    double alpha = 0.0; // hidden in the resting pose
    double lift = 0.0;
    double tilt = 0.0; // > 0 raises the inner end (worried), < 0 lowers it (cross)
};

enum class PropKind { Tear, Sparkle, Star, Goo, Puff, Donut, Crumb, SoundArcs, Hand, Heart, Ring, Burst };

struct Prop {
    PropKind kind;
    double x = 0.0, y = 0.0;
    double size = 1.0;
    double angle = 0.0;
    double alpha = 1.0;
    int variant = 0;     // colour or flavour
    double amount = 0.0; // bites taken from a donut, ring radius, ...
    bool behind = false; // drawn behind the body
    bool onBody = false; // moves with the body (a pseudopod hand)
};

struct Pose {
    // Body placement.
    double dx = 0.0, dy = 0.0, angle = 0.0;
    double sx = 1.0, sy = 1.0, scale = 1.0;
    double wobble = 0.0, wobblePhase = 0.0;
    int wobbleLobes = 5;
    double split = 0.0; // 0 round .. 1 pinched into two lobes
    bool twinFaces = false;
    double ciliaPhase = 0.0, ciliaReach = 1.0, ciliaJitter = 0.0;
    double bodyAlpha = 1.0;
    double flush = 0.0;  // tint over the cell, colour by flushColour
    int flushColour = 0; // 0 red (straining), 1 purple (serum)
    // Face.
    EyeStyle eyes = EyeStyle::Open;
    Eye left, right;
    double spiralTurn = 0.0;
    Brow leftBrow, rightBrow;
    MouthStyle mouth = MouthStyle::Smile;
    double open = 0.0, smile = 1.0, mouthWidth = 1.0, chew = 0.0;
    double mouthX = 0.0, mouthY = 0.0;
    double blush = 0.35;
    std::vector<Prop> props;

    void setBrows(double alpha, double lift, double tilt) { leftBrow = rightBrow = Brow{alpha, lift, tilt}; }
    void setEyes(double open, double lookX = 0.0, double lookY = 0.0) {
        left.open = right.open = open;
        left.lookX = right.lookX = lookX;
        left.lookY = right.lookY = lookY;
    }
};

// Draws a pose into a character view of the given layout (the context's origin is the
// view's top-left corner).
void drawCharacter(cairo_t* cr, const DeviceLayout& layout, const Pose& pose);

// Draws a pose with body space already set up (origin at the body centre, unit = radius).
void drawCharacterInBodySpace(cairo_t* cr, const Pose& pose);

} // namespace resgen
