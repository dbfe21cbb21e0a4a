#include "platform/ui/Touch.h"

#include "platform/ui/View.h"
#include "platform/ui/Window.h"

namespace plat {

Window* Touch::window() const {
    return dynamic_cast<Window*>(window_.lock().get());
}

Point Touch::locationInView(const View* view) const {
    return view ? view->convertPointFrom(location_, nullptr) : location_;
}

Point Touch::previousLocationInView(const View* view) const {
    return view ? view->convertPointFrom(previousLocation_, nullptr) : previousLocation_;
}

TouchSet Event::touchesForView(const View* view) const {
    TouchSet result;
    for (Touch* touch : touches_)
        if (touch->view() == view) result.push_back(touch);
    return result;
}

} // namespace plat
