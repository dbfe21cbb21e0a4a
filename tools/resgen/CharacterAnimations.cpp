#include "CharacterAnimations.h"

#include "Paint.h"
#include "Props.h"
#include "Rng.h"

#include <algorithm>
#include <cmath>

namespace resgen {
namespace {

// Cilia keep waving through every animation, about `ciliaSpeed` radians a frame, in
// whole cycles so that the first and the last frame match the resting pose.
Pose base(int frame, int count, double ciliaSpeed = 0.6) {
    Pose p;
    if (count > 1) {
        double cycles = std::max(1.0, std::round(ciliaSpeed * (count - 1) / (2 * kPi)));
        p.ciliaPhase = 2 * kPi * cycles * frame / (count - 1);
    }
    return p;
}

Prop prop(PropKind kind, double x, double y, double size = 1.0, double alpha = 1.0) {
    Prop p{kind};
    p.x = x;
    p.y = y;
    p.size = size;
    p.alpha = alpha;
    return p;
}

std::vector<Pose> blink() {
    const double open[] = {1.0, 0.45, 0.0, 0.0, 0.45, 1.0};
    std::vector<Pose> frames;
    for (int i = 0; i < 6; ++i) {
        Pose p = base(i, 6, 0.4);
        p.setEyes(open[i]);
        frames.push_back(p);
    }
    return frames;
}

std::vector<Pose> lookLeftRight() {
    const double look[] = {0, -0.5, -1, -1, -1, -0.6, 0, 0.6, 1, 1, 1, 0.5, 0, 0};
    std::vector<Pose> frames;
    for (int i = 0; i < 14; ++i) {
        Pose p = base(i, 14, 0.5);
        p.setEyes(1.0, look[i], 0.15 * std::fabs(look[i]));
        p.angle = 0.05 * look[i];
        p.mouthX = 0.04 * look[i];
        p.smile = 1.0 - 0.3 * std::fabs(look[i]);
        frames.push_back(p);
    }
    return frames;
}

std::vector<Pose> sway() {
    std::vector<Pose> frames;
    const int n = 14;
    for (int i = 0; i < n; ++i) {
        double s = std::sin(2 * kPi * i / (n - 1));
        Pose p = base(i, n, 0.7);
        p.angle = 0.15 * s;
        p.dx = 0.08 * s;
        p.dy = -0.03 * std::fabs(s);
        p.setEyes(1.0, -0.45 * s, 0.0);
        p.smile = 1.0 + 0.4 * std::fabs(s);
        p.mouthWidth = 1.0 + 0.15 * std::fabs(s);
        if (i >= 5 && i <= 8) p.eyes = EyeStyle::Happy;
        frames.push_back(p);
    }
    return frames;
}

// Squash against a wall: `vertical` squashes top to bottom, otherwise side to side.
std::vector<Pose> bump(bool vertical) {
    const double squash[] = {1.0, 0.80, 0.87, 1.10, 0.95, 1.04, 0.99, 1.0};
    std::vector<Pose> frames;
    for (int i = 0; i < 8; ++i) {
        Pose p = base(i, 8, 0.9);
        double other = 1.0 + (1.0 - squash[i]) * 0.8;
        p.sx = vertical ? other : squash[i];
        p.sy = vertical ? squash[i] : other;
        if (i == 1 || i == 2) {
            p.eyes = EyeStyle::Squeeze;
            p.mouth = MouthStyle::Oh;
            p.open = 0.35;
            p.ciliaReach = 1.4;
        } else if (i == 3) {
            p.left.size = p.right.size = 1.12;
            p.left.pupil = p.right.pupil = 0.8;
            p.mouth = MouthStyle::Oh;
            p.open = 0.1;
            p.setBrows(0.8, 0.7, 0.2);
        } else if (i == 4) {
            p.smile = 0.4;
        }
        frames.push_back(p);
    }
    return frames;
}

void addTears(Pose& p, double stage, double alpha) {
    for (double side : {-1.0, 1.0}) {
        Prop t = prop(PropKind::Tear, side * (0.62 + 0.25 * stage), -0.2 + 0.22 * stage * stage,
                      1.3 + 0.3 * stage, alpha);
        t.angle = side * (0.9 + 0.6 * stage);
        p.props.push_back(t);
    }
}

std::vector<Pose> laugh() {
    const double open[] = {0, 0.5, 0.95, 0.7, 0.95, 0.7, 0.95, 0.7, 0.9, 0.6, 0, 0};
    std::vector<Pose> frames;
    for (int i = 0; i < 12; ++i) {
        Pose p = base(i, 12, 0.8);
        bool down = i % 2 == 0;
        if (i == 0) {
            p.smile = 1.3;
        } else if (i <= 9) {
            p.eyes = EyeStyle::Happy;
            p.mouth = MouthStyle::Laugh;
            p.open = open[i];
            p.dy = down ? 0.03 : -0.06;
            p.sy = down ? 0.95 : 1.04;
            p.sx = down ? 1.04 : 0.98;
            p.blush = 0.65;
            if (i >= 6) addTears(p, (i - 6) / 3.0, 0.9);
        } else if (i == 10) {
            p.eyes = EyeStyle::Happy;
            p.smile = 1.5;
            p.mouthWidth = 1.2;
            p.blush = 0.5;
        } else {
            p.smile = 1.3;
            p.blush = 0.4;
        }
        frames.push_back(p);
    }
    return frames;
}

std::vector<Pose> laughGiggle() {
    std::vector<Pose> frames;
    const int n = 14;
    for (int i = 0; i < n; ++i) {
        Pose p = base(i, n, 1.0);
        if (i == 0 || i == n - 1) {
            p.smile = 1.3;
            p.blush = 0.45;
        } else {
            double side = (i % 2) ? 1.0 : -1.0;
            double fade = i >= n - 3 ? 0.5 : 1.0;
            p.eyes = EyeStyle::Happy;
            p.mouth = MouthStyle::Laugh;
            p.open = (i % 2) ? 0.35 : 0.15;
            p.mouthWidth = 0.75;
            p.angle = 0.08 * side * fade;
            p.dx = 0.03 * side * fade;
            p.dy = (i % 2) ? -0.03 : 0.0;
            p.blush = 0.8;
            if (i >= 3 && i <= 10) {
                Prop heart = prop(PropKind::Heart, side * 0.85, -1.1 - 0.05 * (i % 3), 1.7, 0.95);
                heart.angle = side * 0.3;
                p.props.push_back(heart);
            }
        }
        frames.push_back(p);
    }
    return frames;
}

std::vector<Pose> laughGuffaw() {
    std::vector<Pose> frames;
    const int n = 16;
    for (int i = 0; i < n; ++i) {
        Pose p = base(i, n, 1.0);
        if (i == 0) {
            p.smile = 1.3;
        } else if (i == 1) {
            p.setEyes(0.0);
            p.mouth = MouthStyle::Oh;
            p.open = 0.4;
            p.sy = 1.06;
            p.angle = -0.05;
        } else if (i <= 12) {
            bool up = i % 2 == 0;
            p.eyes = EyeStyle::Squeeze;
            p.mouth = MouthStyle::Laugh;
            p.open = up ? 1.0 : 0.85;
            p.mouthWidth = 1.3;
            p.dy = up ? -0.09 : 0.04;
            p.sy = up ? 1.07 : 0.93;
            p.sx = up ? 0.97 : 1.06;
            p.angle = up ? -0.12 : -0.05;
            p.blush = 0.8;
            p.ciliaReach = 1.3;
            p.setBrows(1.0, 0.9, 0.5);
            // Tears of joy flying off in arcs on both sides.
            for (int k = 0; k < 2; ++k) {
                double stage = std::fmod((i - 2) / 4.0 + k * 0.5, 1.0);
                addTears(p, 0.3 + stage * 1.4, 0.95 - 0.4 * stage);
            }
        } else if (i == 13) {
            p.eyes = EyeStyle::Happy;
            p.mouth = MouthStyle::Laugh;
            p.open = 0.5;
            p.blush = 0.7;
        } else {
            p.eyes = i == 14 ? EyeStyle::Happy : EyeStyle::Open;
            p.smile = 1.4;
            p.mouthWidth = 1.15;
            p.blush = 0.5;
        }
        frames.push_back(p);
    }
    return frames;
}

std::vector<Pose> crazy1() {
    std::vector<Pose> frames;
    const int n = 20;
    for (int i = 0; i < n; ++i) {
        double ramp = std::min(1.0, (i + 1) / 3.0) * std::min(1.0, (n - i) / 3.0);
        Pose p = base(i, n, 1.5);
        p.eyes = EyeStyle::Spiral;
        p.spiralTurn = i * 1.1;
        p.mouth = MouthStyle::Tongue;
        p.chew = i * 1.3;
        p.angle = 0.25 * ramp * std::sin(i * 2 * kPi / 6.5);
        p.dx = 0.12 * ramp * std::sin(i * 0.95);
        p.dy = -0.05 * ramp * std::fabs(std::sin(i * 1.4));
        p.wobble = 0.045 * ramp;
        p.wobblePhase = i * 0.9;
        p.flush = 0.08 * ramp;
        p.flushColour = 1;
        p.blush = 0.6;
        p.setBrows(1.0, 0.8, -0.2);
        // Stars circling over the head, the far ones smaller.
        for (int k = 0; k < 3; ++k) {
            double a = i * 0.75 + k * 2 * kPi / 3;
            Prop star =
                prop(PropKind::Star, 0.6 * std::cos(a), -1.32 + 0.16 * std::sin(a), 1.2 + 0.35 * std::sin(a));
            star.angle = i * 0.4 + k;
            p.props.push_back(star);
        }
        frames.push_back(p);
    }
    return frames;
}

std::vector<Pose> crazy2() {
    std::vector<Pose> frames;
    const int n = 20;
    Rng rng(2024);
    for (int i = 0; i < n; ++i) {
        double ramp = std::min(1.0, (i + 1) / 3.0) * std::min(1.0, (n - i) / 3.0);
        Pose p = base(i, n, 2.1);
        p.left.size = 1.25;
        p.left.pupil = 0.45;
        p.right.size = 0.85;
        p.left.lookX = rng.signedUnit();
        p.left.lookY = rng.signedUnit();
        p.right.lookX = rng.signedUnit();
        p.right.lookY = rng.signedUnit();
        p.mouth = MouthStyle::Zigzag;
        p.mouthWidth = 1.1;
        p.dx = 0.06 * ramp * rng.signedUnit();
        p.dy = 0.05 * ramp * rng.signedUnit();
        p.angle = 0.12 * ramp * rng.signedUnit();
        p.sx = 1 + 0.07 * ramp * std::sin(i * 1.9);
        p.sy = 1 - 0.07 * ramp * std::sin(i * 1.9);
        p.leftBrow = Brow{1.0, 1.1, -0.5};
        p.rightBrow = Brow{1.0, 0.1, 0.8};
        p.ciliaReach = 1.0 + 0.9 * ramp;
        p.ciliaJitter = 0.5 * ramp;
        p.flush = (0.08 + 0.06 * std::sin(i * 1.3)) * ramp;
        p.flushColour = 1;
        p.blush = 0.5;
        for (int k = 0; k < 4; ++k) {
            double a = rng.range(0, 2 * kPi), r = rng.range(1.15, 1.45);
            Prop s =
                prop(PropKind::Sparkle, r * std::cos(a), r * std::sin(a) - 0.35, rng.range(0.7, 1.3), ramp);
            s.variant = 1;
            s.angle = rng.range(0, 1);
            p.props.push_back(s);
        }
        frames.push_back(p);
    }
    return frames;
}

std::vector<Pose> explode() {
    std::vector<Pose> frames;
    for (int i = 0; i < 10; ++i) {
        Pose p = base(i, 10, 1.2);
        if (i >= 1 && i <= 4) {
            double t = i / 4.0;
            p.scale = 1.0 + 0.3 * t;
            p.flush = 0.55 * t;
            p.wobble = i >= 2 ? 0.012 * i : 0.0;
            p.wobblePhase = i * 2.0;
            p.left.size = p.right.size = 1.1;
            p.left.pupil = p.right.pupil = 0.6;
            p.setBrows(1.0, 0.7, 0.9);
            p.mouth = MouthStyle::Oh;
            p.open = 0.2 + 0.2 * i;
            p.blush = 0.0;
            p.ciliaReach = 1.0 + 0.15 * i;
            if (i >= 2) {
                Prop drop = prop(PropKind::Tear, 0.8 + 0.05 * i, -0.72 - 0.05 * i, 1.5);
                drop.angle = 0.5;
                p.props.push_back(drop);
            }
            if (i == 4) {
                p.eyes = EyeStyle::Squeeze;
                p.mouth = MouthStyle::Zigzag;
                p.mouthWidth = 0.8;
            }
        } else if (i >= 5) {
            // Pop: the cell is gone; a splash, then goo drops flying off and falling.
            double t = (i - 5) / 4.0;
            p.bodyAlpha = 0.0;
            if (i == 5) {
                p.props.push_back(prop(PropKind::Burst, 0, 0, 1.2));
                for (int k = 0; k < 5; ++k) {
                    double a = -kPi / 2 + k * 2 * kPi / 5 + 0.3;
                    p.props.push_back(prop(PropKind::Puff, 0.75 * std::cos(a), 0.75 * std::sin(a), 1.0, 0.9));
                }
            } else if (i == 6) {
                for (int k = 0; k < 7; ++k) {
                    double a = k * 2 * kPi / 7;
                    p.props.push_back(prop(PropKind::Puff, 1.0 * std::cos(a), 1.0 * std::sin(a), 0.8, 0.6));
                }
            }
            if (i <= 7) {
                Prop ring = prop(PropKind::Ring, 0, 0, 1.0, 1.0 - t * 1.3);
                ring.amount = 1.2 + 1.4 * t;
                p.props.push_back(ring);
            }
            const double fade = 1.0 - t * 0.85;
            for (int k = 0; k < 11; ++k) {
                double a = k * 2 * kPi / 11 + 0.2;
                double r = 1.1 + 0.9 * std::sqrt(t) + 0.12 * (k % 3);
                Prop goo = prop(PropKind::Goo, r * std::cos(a), r * std::sin(a) + 0.6 * t * t,
                                1.5 + 0.4 * (k % 2), fade);
                goo.variant = k;
                goo.angle = k + i;
                p.props.push_back(goo);
            }
            if (i >= 6) {
                for (int k = 0; k < 3; ++k) {
                    double a = 0.8 + k * 2.1 + i;
                    Prop s = prop(PropKind::Sparkle, 0.7 * std::cos(a), 0.7 * std::sin(a), 1.0, fade);
                    s.variant = 2;
                    p.props.push_back(s);
                }
            }
        }
        frames.push_back(p);
    }
    return frames;
}

std::vector<Pose> eat(DonutFlavour flavour) {
    struct Step {
        double x, y, size;
        int bites;
    };
    // Donut path in: from over the head on the right down into the mouth, then three bites.
    const Step donut[] = {{0.75, -2.05, 0.8, 0}, {0.85, -1.7, 1.0, 0}, {0.95, -1.2, 1.15, 0},
                          {0.85, -0.55, 1.2, 0}, {0.1, 0.55, 1.2, 0},  {0.42, 0.62, 1.2, 1},
                          {0.45, 0.6, 1.2, 1},   {0.14, 0.56, 1.2, 1}, {0.4, 0.64, 1.2, 2},
                          {0.42, 0.62, 1.2, 2},  {0.1, 0.56, 1.2, 2},  {0, 0, 0, 3}};
    std::vector<Pose> frames;
    const int n = 16;
    for (int i = 0; i < n; ++i) {
        Pose p = base(i, n, 0.7);
        if (i < 12 && donut[i].bites < 3) {
            Prop d = prop(PropKind::Donut, donut[i].x, donut[i].y, donut[i].size, i == 0 ? 0.8 : 1.0);
            d.variant = int(flavour);
            d.amount = donut[i].bites;
            d.angle = i < 4 ? -0.3 + 0.1 * i : 0.15 * (i % 2);
            p.props.push_back(d);
        }
        auto crumbs = [&p, i](int count) {
            for (int k = 0; k < count; ++k) {
                Prop c =
                    prop(PropKind::Crumb, -0.3 + 0.2 * k + 0.05 * (i % 2), 0.66 + 0.1 * ((k + i) % 3), 2.0);
                c.variant = k;
                c.angle = k * 1.3 + i;
                p.props.push_back(c);
            }
        };
        switch (i) {
        case 0:
            break;
        case 1:
        case 2:
        case 3:
            p.setEyes(1.0, 0.9, -1.0 + 0.4 * (i - 1));
            p.setBrows(0.7, 0.6, 0.2);
            p.mouth = i == 1 ? MouthStyle::Oh : MouthStyle::Open;
            p.open = 0.25 + 0.3 * (i - 1);
            p.mouthWidth = 1.0 + 0.1 * (i - 1);
            p.sy = 1.0 + 0.02 * i;
            break;
        case 4:
        case 7:
        case 10:
            p.eyes = EyeStyle::Happy;
            p.mouth = MouthStyle::Open;
            p.open = i == 4 ? 1.0 : 0.8;
            p.mouthWidth = 1.2;
            p.sy = 1.04;
            p.blush = 0.55;
            break;
        case 5:
        case 8:
        case 11:
            // Chomp.
            p.eyes = EyeStyle::Happy;
            p.mouth = MouthStyle::Chew;
            p.chew = i;
            p.sx = i == 11 ? 1.1 : 1.06;
            p.sy = 0.95;
            p.blush = 0.7;
            crumbs(4);
            break;
        case 6:
        case 9:
        case 12:
        case 13:
            p.eyes = EyeStyle::Happy;
            p.mouth = MouthStyle::Chew;
            p.chew = i * 2.1;
            p.sx = i >= 12 ? 1.08 - 0.03 * (i - 12) : 1.03;
            p.sy = 0.97;
            p.blush = 0.7;
            if (i == 6 || i == 9) crumbs(2);
            break;
        case 14:
            p.setEyes(0.0);
            p.smile = 1.5;
            p.sy = 1.05;
            p.sx = 0.98;
            p.blush = 0.7;
            p.props.push_back(prop(PropKind::Heart, 0.75, -1.0, 1.3));
            break;
        default:
            p.smile = 1.3;
            p.blush = 0.45;
            p.props.push_back(prop(PropKind::Heart, 0.8, -1.35, 1.1, 0.45));
            break;
        }
        frames.push_back(p);
    }
    return frames;
}

std::vector<Pose> multiply() {
    std::vector<Pose> frames;
    frames.push_back(restingPose());
    // Frames 1 to 6: straining and pinching into two.
    const double split[] = {0.0, 0.35, 0.6, 0.78, 0.9, 0.97};
    for (int i = 1; i <= 6; ++i) {
        Pose p = base(i, 14, 0.9);
        p.split = split[i - 1];
        p.flush = i <= 2 ? 0.12 : 0.0;
        if (i == 1) {
            p.sx = 1.05;
            p.sy = 0.97;
        }
        if (i <= 2) {
            p.eyes = EyeStyle::Squeeze;
            p.mouth = MouthStyle::Smile;
            p.smile = -0.25;
            p.mouthWidth = 0.7;
            p.setBrows(1.0, 0.2, -0.6);
            p.wobble = 0.01;
            p.wobblePhase = i;
        } else {
            p.twinFaces = true;
            p.eyes = i >= 5 ? EyeStyle::Happy : EyeStyle::Open;
            p.mouth = i == 3 ? MouthStyle::Oh : MouthStyle::Laugh;
            p.open = i == 3 ? 0.4 : 0.3 + 0.1 * (i - 4);
            p.blush = 0.6;
        }
        if (i == 6) {
            p.props.push_back(prop(PropKind::Sparkle, 0.0, -0.45, 1.2));
            p.props.push_back(prop(PropKind::Sparkle, 0.0, 0.45, 0.9));
        }
        frames.push_back(p);
    }
    // Frames 7 on: each new cell on its own, jiggling back to its round shape.
    struct Settle {
        double scale, sx, sy;
    };
    const Settle settle[] = {{0.84, 1.12, 0.88}, {0.88, 0.94, 1.08}, {0.92, 1.05, 0.96},
                             {0.95, 0.98, 1.02}, {0.98, 1.0, 1.0},   {1.0, 1.0, 1.0}};
    for (int k = 0; k < 6; ++k) {
        int i = 7 + k;
        Pose p = base(i, 14, 0.9);
        p.scale = settle[k].scale;
        p.sx = settle[k].sx;
        p.sy = settle[k].sy;
        p.dy = (1 - settle[k].scale) * 0.8; // keep the bottom near the resting bottom
        if (k == 0) {
            p.left.size = p.right.size = 1.15;
            p.mouth = MouthStyle::Open;
            p.open = 0.5;
            p.setBrows(0.9, 0.8, 0.2);
            for (int s = 0; s < 4; ++s) {
                double a = -kPi / 4 + s * kPi / 2;
                p.props.push_back(prop(PropKind::Sparkle, 1.15 * std::cos(a), 1.05 * std::sin(a) - 0.1, 1.0));
            }
        } else if (k == 1) {
            p.mouth = MouthStyle::Laugh;
            p.open = 0.4;
            p.blush = 0.6;
        } else if (k <= 3) {
            p.eyes = EyeStyle::Happy;
            p.smile = 1.4;
            p.blush = 0.55;
        } else {
            p.smile = 1.2;
            p.blush = 0.45;
        }
        frames.push_back(p);
    }
    frames.push_back(restingPose());
    return frames;
}

std::vector<Pose> talk() {
    std::vector<Pose> frames;
    frames.push_back(restingPose());
    for (int k = 1; k <= 15; ++k) {
        double open = k / 15.0;
        Pose p = base(k, 16, 0.5);
        p.mouth = MouthStyle::Open;
        p.open = open;
        p.mouthWidth = 1.0 + 0.15 * open;
        p.sy = 1.0 + 0.02 * open;
        p.setBrows(clamp01((k - 7) / 5.0), open, 0.1);
        if (k >= 13) p.left.size = p.right.size = 1.06;
        frames.push_back(p);
    }
    return frames;
}

std::vector<Pose> listen() {
    Pose p = base(0, 1);
    p.angle = 0.1;
    p.setEyes(1.0, 0.9, -0.55);
    p.leftBrow = Brow{0.9, 0.5, 0.1};
    p.rightBrow = Brow{0.9, 0.95, -0.1};
    p.mouth = MouthStyle::Oh;
    p.open = 0.0;
    p.mouthX = 0.06;
    Prop hand{PropKind::Hand};
    hand.onBody = true;
    p.props.push_back(hand);
    Prop arcs = prop(PropKind::SoundArcs, 1.08, -0.8, 1.0, 0.9);
    arcs.angle = -1.6;
    arcs.onBody = true;
    p.props.push_back(arcs);
    return {p};
}

} // namespace

Pose restingPose() {
    return Pose{};
}

std::vector<FrameFolder> characterFolders() {
    return {
        {"blink", blink()},
        {"lookLeftRight", lookLeftRight()},
        {"sway", sway()},
        {"bumpUpDown", bump(true)},
        {"bumpLeftRight", bump(false)},
        {"laugh", laugh()},
        {"laughGiggle", laughGiggle()},
        {"laughGuffaw", laughGuffaw()},
        {"crazy1", crazy1()},
        {"crazy2", crazy2()},
        {"explode", explode()},
        {"eatPinkDonut", eat(DonutFlavour::Pink)},
        {"eatOrangeDonut", eat(DonutFlavour::Orange)},
        {"eatBrownDonut", eat(DonutFlavour::Brown)},
        {"multiply", multiply()},
        {"talk", talk()},
        {"listen", listen()},
    };
}

} // namespace resgen
