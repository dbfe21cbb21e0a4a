#include "app/UIDeviceHardware.h"
#include "platform/foundation/Device.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct ModelOverride {
    explicit ModelOverride(const std::string& model) { plat::Device::setModelOverride(model); }
    ~ModelOverride() { plat::Device::clearModelOverride(); }
};

TEST(UIDeviceHardware, ModelCodes) {
    struct Case {
        std::string model;
        std::string platform;
        int code;
    };
    const Case cases[] = {
        {"iPhone1,1", "iPhone1,1", 1},
        {"iPhone1,2", "iPhone1,2", 2},
        {"iPhone2,1", "iPhone2,1", 3},
        {"iPhone3,1", "iPhone3,1", 4},
        {"iPod1,1", "iPod1,1", 5},
        {"iPod2,1", "iPod2,1", 6},
        {"iPod3,1", "iPod3,1", 7},
        {"iPod4,1", "iPod4,1", 8},
        {"i386", "i386", 9},
        {"iPhone3,2", "iPhone3,2", 0},
        {"iPod1,1 ", "iPod1,1 ", 0},
        {"x86_64", "x86_64", 0},
        {"", "f", 0}, // the system reported an empty identifier
    };
    for (const auto& c : cases) {
        ModelOverride model(c.model);
        EXPECT_EQ(UIDeviceHardware::platform(), c.platform);
        EXPECT_EQ(UIDeviceHardware::platformString(), c.code) << c.model;
    }
}

} // namespace
