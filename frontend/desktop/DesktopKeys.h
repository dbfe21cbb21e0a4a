#pragma once
// The desktop's keys for what a phone does with its body: tilting (the arrow keys, held)
// and the application events (function keys). Listed in --help and README.md.
#include <string>

namespace frontend {

enum class KeyCommand { None, ResignActive, BecomeActive, MemoryWarning };

// The command of a function key by its number (F1 = 1), None for the others.
KeyCommand commandForFunctionKey(int number);

// The held arrow keys.
struct ArrowKeys {
    bool left = false;
    bool right = false;
    bool up = false;
    bool down = false;
};

struct Tilt {
    double x = 0.0;
    double y = 0.0;
    double z = -1.0;
    bool operator==(const Tilt&) const = default;
};

// The acceleration the held arrows stand for: the device tips towards the held arrows
// (left: its left edge down; two arrows: the corner between them) by 65 degrees, far
// enough from flat that a tablet no longer lies face up; no arrow lays it flat, face up.
Tilt tiltFor(const ArrowKeys& keys);

// The keys section of --help.
std::string windowKeysHelp();

} // namespace frontend
