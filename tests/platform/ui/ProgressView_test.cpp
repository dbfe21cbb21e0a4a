#include "platform/ui/ProgressView.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

TEST(ProgressView, ProgressStaysBetweenZeroAndOneWhateverItIsGiven) {
    struct Case {
        float given;
        float kept;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float infinity = std::numeric_limits<float>::infinity();
    // A fraction such as 0 bytes sent of 0 is not a number: nothing is done yet.
    for (const Case c : {Case{0.25f, 0.25f}, Case{1.0f, 1.0f}, Case{-0.5f, 0.0f}, Case{7.0f, 1.0f},
                         Case{nan, 0.0f}, Case{infinity, 1.0f}, Case{-infinity, 0.0f}}) {
        SCOPED_TRACE(c.given);
        plat::ProgressView bar;
        bar.setProgress(0.5f);
        bar.setProgress(c.given);
        EXPECT_EQ(bar.progress(), c.kept);
    }
}

} // namespace
