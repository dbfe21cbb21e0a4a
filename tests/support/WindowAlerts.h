#pragma once
// The alerts a test finds showing over a window.
#include "platform/ui/AlertView.h"
#include "platform/ui/Window.h"

#include <vector>

namespace testenv {

inline std::vector<plat::AlertView*> alertsIn(plat::Window& window) {
    std::vector<plat::AlertView*> alerts;
    for (const auto& view : window.subviews())
        if (auto* alert = dynamic_cast<plat::AlertView*>(view.get()); alert && window.isOverlay(alert))
            alerts.push_back(alert);
    return alerts;
}

} // namespace testenv
