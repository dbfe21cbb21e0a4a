#pragma once
// Pieces shared by the alert view and the action sheet (not part of the public interface).
//
// Gives: the look of their buttons (plain, cancel, destructive) and their wrapped
// labels, as tall as their text. Leaves out: the overlay itself and its layout
// (OverlayView and its subclasses).
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"

#include <functional>
#include <memory>
#include <string>

namespace plat::overlay {

enum class ButtonRole { Plain, Cancel, Destructive };

std::shared_ptr<Button> makeButton(const std::string& title, ButtonRole role, const Rect& frame,
                                   std::function<void()> onTap);
std::shared_ptr<Label> makeLabel(const std::string& text, const Font& font, double width);

} // namespace plat::overlay
