#include "platform/security/DeviceIdentifier.h"

#include "platform/foundation/UserDefaults.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

namespace {

TEST(DeviceIdentifier, DrawnOnceFromTheRandomSourceAndKeptAcrossRuns) {
    const std::string file = testenv::makeScratchDir("defaults") + "/UserDefaults.plist";
    std::string first;
    {
        testenv::ScriptedRandom random({0x01234567, 0x89abcdef, 0xdeadbeef, 0x00000000, 0xffffffff});
        plat::UserDefaults defaults(file);
        first = plat::deviceIdentifier(defaults);
        EXPECT_EQ(first, "0123456789abcdefdeadbeef00000000ffffffff");
        EXPECT_EQ(plat::deviceIdentifier(defaults), first); // no further draws
    }
    plat::UserDefaults nextRun(file);
    testenv::ScriptedRandom noDraws({});
    EXPECT_EQ(plat::deviceIdentifier(nextRun), first);
}

TEST(DeviceIdentifier, AStoredValueOfTheWrongFormIsReplaced) {
    const std::string file = testenv::makeScratchDir("defaults") + "/UserDefaults.plist";
    plat::UserDefaults defaults(file);
    for (const plat::PropertyValue& stored : {plat::PropertyValue("../../etc/passwd"),
                                              plat::PropertyValue("0123456789ABCDEF0123456789ABCDEF01234567"),
                                              plat::PropertyValue(int64_t{42})}) {
        defaults.setObject(stored, plat::kDeviceIdentifierKey);
        testenv::ScriptedRandom random({1, 2, 3, 4, 5});
        EXPECT_EQ(plat::deviceIdentifier(defaults), "0000000100000002000000030000000400000005");
    }
}

} // namespace
