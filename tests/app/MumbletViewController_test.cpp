#include "app/MumbletViewController.h"
#include "platform/foundation/Device.h"
#include "platform/foundation/Paths.h"
#include "tests/support/ProgramState.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace {

// Points the documents and bundle folders at scratch folders for the scope, on fresh
// program-wide state.
class ScratchFolders {
  public:
    ScratchFolders() : root_(testenv::makeScratchDir("folders")) {
        plat::Paths::setDocumentsDirectory(root_ + "/Documents");
        plat::Paths::setBundleDirectory(root_ + "/bundle");
    }
    const std::string& root() const { return root_; }

  private:
    testenv::ProgramState state_;
    std::string root_;
};

TEST(MumbletViewController, DocumentsPathJoinsWithoutTouchingTheDisk) {
    ScratchFolders folders;
    EXPECT_EQ(MumbletViewController::documentsPath("AR/AR_Audio.wav"),
              folders.root() + "/Documents/AR/AR_Audio.wav");
    EXPECT_EQ(MumbletViewController::bundlePath("Settings.png"), folders.root() + "/bundle/Settings.png");
    EXPECT_FALSE(std::filesystem::exists(folders.root() + "/Documents"));
}

TEST(MumbletViewController, AboutTextIsTheBundleFileAsUtf8) {
    struct Case {
        std::optional<std::string> fileContent; // nullopt: no file
        std::optional<std::string> expected;
    };
    const Case cases[] = {
        {"Bacteria — a talking microbe.\n", "Bacteria — a talking microbe.\n"},
        {"\xEF\xBB\xBFWith a byte-order mark", "With a byte-order mark"},
        {"", ""},
        {"Latin-1 \xE9t\xE9", std::nullopt},
        {std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        ScratchFolders folders;
        std::filesystem::create_directories(folders.root() + "/bundle");
        if (c.fileContent) std::ofstream(folders.root() + "/bundle/AboutBacteria.txt") << *c.fileContent;
        EXPECT_EQ(MumbletViewController::getAboutText(), c.expected);
    }
}

TEST(MumbletViewController, TabletFollowsTheDeviceIdiom) {
    plat::Device::setTablet(true);
    EXPECT_TRUE(MumbletViewController::isTablet());
    plat::Device::setTablet(false);
    EXPECT_FALSE(MumbletViewController::isTablet());
}

TEST(MumbletViewController, ARandomSpeedStaysWithinItsRangeAtTheExtremesOfTheRandomSource) {
    // Per axis: one draw for the magnitude, one whose lowest bit gives the sign.
    struct Case {
        uint32_t x, xSign, y, ySign;
        FloatPoint expected;
    } cases[] = {
        {0, 0, 0, 1, {2.4f, -2.4f}},
        {0x80000000u, 1, 0x80000000u, 0, {-3.2f, 3.2f}},
        {0xFFFFFFFFu, 0, 0xFFFFFFFFu, 1, {std::nextafter(4.0f, 0.0f), -std::nextafter(4.0f, 0.0f)}},
        {0xFFFFFF00u, 2, 0xFFFFFFC0u, 3, {std::nextafter(4.0f, 0.0f), -std::nextafter(4.0f, 0.0f)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.x);
        testenv::ScriptedRandom random({c.x, c.xSign, c.y, c.ySign});
        const FloatPoint speed = MumbletViewController::rndVector();
        EXPECT_FLOAT_EQ(speed.x, c.expected.x);
        EXPECT_FLOAT_EQ(speed.y, c.expected.y);
        for (float v : {speed.x, speed.y}) {
            EXPECT_GE(std::abs(v), 2.4f);
            EXPECT_LT(std::abs(v), 4.0f);
        }
    }
}

TEST(MumbletViewController, PermutateArraySwapsPairsDrawnModuloTheCountAndSkipsEqualPairs) {
    // Three elements: nine swaps, each drawing its two positions in order.
    testenv::ScriptedRandom random({3, 4, 1, 7, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
    std::vector<std::string> letters{"a", "b", "c"};
    MumbletViewController::permutateArray(letters);
    EXPECT_EQ(letters, (std::vector<std::string>{"c", "a", "b"}));
    EXPECT_EQ(random.remaining(), 0u);

    std::vector<int> empty;
    MumbletViewController::permutateArray(empty); // draws nothing, divides by nothing
    EXPECT_TRUE(empty.empty());
}

TEST(MumbletViewController, OnlyTheEarliestModelsAreSlow) {
    for (int32_t code = 0; code <= 9; ++code)
        EXPECT_EQ(MumbletViewController::isDeviceSlow(code), code == 1 || code == 2 || code == 5) << code;
}

} // namespace
