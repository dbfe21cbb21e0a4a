// The user interface's program-wide state: the application, the accelerometer, the
// named images, view animation, the web page engine and the text measurer.
#include "platform/ui/Accelerometer.h"
#include "platform/ui/Application.h"
#include "platform/ui/ImageNamed.h"
#include "platform/ui/TextMeasure.h"
#include "platform/ui/ViewAnimation.h"
#include "platform/ui/WebPage.h"
#include "tests/support/ProgramState.h"

namespace {

void putBack() {
    plat::Application::sharedApplication().reset();
    plat::Accelerometer::sharedAccelerometer().reset();
    plat::setImageDecoder(nullptr); // and forgets every named image
    plat::ViewAnimation::setAnimationsEnabled(true);
    plat::installWebPageEngine(nullptr);
    plat::installTextMeasurer(nullptr);
}

const bool registered = testenv::registerLibraryState({JIB_STATE_LAYER, putBack, putBack});

} // namespace
