#pragma once
// What the program shows. Both front ends launch the application with the delegate made
// here; the delegate makes the key window and its first screen as launching finishes.
#include "platform/ui/Application.h"

#include <memory>

namespace frontend {

std::unique_ptr<plat::ApplicationDelegate> makeApplicationDelegate();

} // namespace frontend
