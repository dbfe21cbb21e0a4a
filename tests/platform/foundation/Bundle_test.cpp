#include "platform/foundation/Bundle.h"
#include "platform/foundation/Paths.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

TEST(BundleListing, NamesSortWithNumbersComparedAsNumbers) {
    // Each name sorts before the next.
    const std::vector<std::string> ordered = {
        "",
        "0.png",
        "1.png",
        "2.png",
        "010.png",
        "10.png",
        "10a.png",
        "frame",
        "frame2",
        "frame10",
        "frame10b",
        "frame100",
        "frame_1",
        "x99999999999999999999",
        "x100000000000000000000",
    };
    for (size_t i = 0; i + 1 < ordered.size(); ++i) {
        EXPECT_LT(plat::Bundle::compareFileNames(ordered[i], ordered[i + 1]), 0)
            << ordered[i] << " < " << ordered[i + 1];
        EXPECT_GT(plat::Bundle::compareFileNames(ordered[i + 1], ordered[i]), 0)
            << ordered[i + 1] << " > " << ordered[i];
    }
    EXPECT_EQ(plat::Bundle::compareFileNames("blink07.png", "blink07.png"), 0);
    // Equal values: more leading zeros first, so no two names tie.
    EXPECT_LT(plat::Bundle::compareFileNames("a007", "a07"), 0);
}

TEST(BundleListing, ListsOneTypeOfOneFolderAndFindsNamedResources) {
    const std::string bundle = testenv::makeScratchDir("bundle");
    plat::Paths::setBundleDirectory(bundle);
    const std::string folder = bundle + "/AnimationsBacteria/blink";
    std::filesystem::create_directories(folder + "/sub.png");
    for (const char* name : {"10.png", "9.png", "1.png", "notes.txt", "2.PNG", "png", "3.png.bak"})
        std::ofstream(folder + "/" + name) << "x";

    EXPECT_EQ(plat::Bundle::pathsForResourcesOfType("png", "AnimationsBacteria/blink"),
              (std::vector<std::string>{folder + "/1.png", folder + "/9.png", folder + "/10.png"}));
    EXPECT_EQ(plat::Bundle::pathsForResourcesOfType("", "AnimationsBacteria/blink").size(), 7u);
    EXPECT_TRUE(plat::Bundle::pathsForResourcesOfType("png", "AnimationsBacteria/missing").empty());

    EXPECT_EQ(plat::Bundle::pathForResource("9", "png", "AnimationsBacteria/blink"), folder + "/9.png");
    EXPECT_EQ(plat::Bundle::pathForResource("notes", "txt", "AnimationsBacteria/blink"),
              folder + "/notes.txt");
    EXPECT_FALSE(plat::Bundle::pathForResource("11", "png", "AnimationsBacteria/blink"));
    EXPECT_FALSE(plat::Bundle::pathForResource("sub", "png", "AnimationsBacteria/blink")); // a folder
    EXPECT_FALSE(plat::Bundle::pathForResource("", "png", "AnimationsBacteria/blink"));
    plat::Paths::setBundleDirectory("");
}

} // namespace
