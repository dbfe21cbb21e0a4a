#include "platform/foundation/UserDefaults.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>
#include <plist/plist.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

using plat::PropertyValue;
using plat::UserDefaults;

namespace {

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void writeFile(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

PropertyValue nestedValue() {
    return PropertyValue::Dictionary{
        {"levels",
         PropertyValue::Array{1, -2.5, "three", PropertyValue::Array{}, PropertyValue::Dictionary{}}},
        {"when", PropertyValue::date(700000123.0)},
        {"blob", PropertyValue::Data{0, 1, 2, 0xff}},
        {"inner", PropertyValue::Dictionary{{"flag", false}, {"text", "ünïcode & <xml>"}}},
    };
}

TEST(UserDefaults, ValuesOfEveryKindSurviveARestart) {
    std::string file = testenv::makeScratchDir("defaults") + "/Library/UserDefaults.plist";
    {
        UserDefaults defaults(file);
        defaults.setBool(true, "soundOn");
        defaults.setInteger(-9000000000LL, "count");
        defaults.setDouble(0.1, "volume");
        defaults.setString("Mumblet", "name");
        EXPECT_TRUE(defaults.setObject(nestedValue(), "nested"));
        EXPECT_TRUE(defaults.setObject(PropertyValue::date(-12.0), "before2001"));
        defaults.setString("short-lived", "removed");
        defaults.removeObjectForKey("removed");
    }
    UserDefaults reopened(file);
    EXPECT_TRUE(reopened.boolForKey("soundOn"));
    EXPECT_EQ(reopened.integerForKey("count"), -9000000000LL);
    EXPECT_EQ(reopened.doubleForKey("volume"), 0.1);
    EXPECT_EQ(reopened.stringForKey("name"), "Mumblet");
    EXPECT_EQ(reopened.objectForKey("nested"), nestedValue());
    EXPECT_EQ(reopened.objectForKey("before2001"), PropertyValue::date(-12.0));
    EXPECT_FALSE(reopened.objectForKey("removed"));
    EXPECT_TRUE(reopened.synchronize());

    // Absent keys give the platform's defaults.
    EXPECT_FALSE(reopened.boolForKey("missing"));
    EXPECT_EQ(reopened.integerForKey("missing"), 0);
    EXPECT_EQ(reopened.doubleForKey("missing"), 0.0);
    EXPECT_FALSE(reopened.stringForKey("missing"));
}

TEST(UserDefaults, ValuesAFileCannotHoldAreRefusedAndNullRemoves) {
    std::string file = testenv::makeScratchDir("defaults") + "/UserDefaults.plist";
    UserDefaults defaults(file);
    defaults.setInteger(7, "kept");
    EXPECT_FALSE(defaults.setObject(PropertyValue::Array{1, PropertyValue()}, "kept"));
    EXPECT_FALSE(defaults.setObject(std::string("a\0b", 3), "kept"));
    EXPECT_EQ(defaults.integerForKey("kept"), 7);
    EXPECT_TRUE(defaults.setObject(PropertyValue(), "kept"));
    EXPECT_FALSE(UserDefaults(file).objectForKey("kept"));
}

TEST(UserDefaults, GettersConvertBetweenKinds) {
    struct Case {
        PropertyValue stored;
        bool asBool;
        std::int64_t asInteger;
        double asDouble;
        std::optional<std::string> asString;
    };
    const Case cases[] = {
        {true, true, 1, 1.0, "1"},
        {0, false, 0, 0.0, "0"},
        {-3.75, true, -3, -3.75, "-3.75"},
        {"YES", true, 0, 0.0, "YES"},
        {"  42.5 apples", true, 42, 42.5, "  42.5 apples"},
        {"no", false, 0, 0.0, "no"},
        {PropertyValue::Array{1}, false, 0, 0.0, std::nullopt},
    };
    UserDefaults defaults(testenv::makeScratchDir("defaults") + "/UserDefaults.plist");
    for (const auto& c : cases) {
        ASSERT_TRUE(defaults.setObject(c.stored, "key"));
        SCOPED_TRACE(defaults.stringForKey("key").value_or("(not a string)"));
        EXPECT_EQ(defaults.boolForKey("key"), c.asBool);
        EXPECT_EQ(defaults.integerForKey("key"), c.asInteger);
        EXPECT_EQ(defaults.doubleForKey("key"), c.asDouble);
        EXPECT_EQ(defaults.stringForKey("key"), c.asString);
    }
}

TEST(UserDefaults, UnusableFileGivesEmptyDefaultsAndIsKeptAside) {
    const std::string arrayPlist =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><array>"
        "<integer>1</integer></array></plist>\n";
    const std::string cases[] = {
        "this is not a property list\n",
        "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>a</key>", // cut short
        arrayPlist,                                                         // not a dictionary
        std::string("bplist00\0\x01\x02", 11),
    };
    for (const auto& content : cases) {
        std::string dir = testenv::makeScratchDir("defaults");
        std::string file = dir + "/UserDefaults.plist";
        writeFile(file, content);
        writeFile(file + ".corrupt", "an older bad file");

        UserDefaults defaults(file);
        EXPECT_TRUE(defaults.dictionaryRepresentation().empty());
        EXPECT_EQ(readFile(file + ".corrupt"), content);

        defaults.setInteger(5, "afterwards");
        EXPECT_EQ(UserDefaults(file).integerForKey("afterwards"), 5);
        EXPECT_EQ(readFile(file + ".corrupt"), content);
    }
}

TEST(PropertyListFile, ReadsBinaryPropertyLists) {
    plist_t root = plist_new_dict();
    plist_dict_set_item(root, "negative", plist_new_uint(static_cast<uint64_t>(-17LL)));
    plist_dict_set_item(root, "when", plist_new_date(-5, 250000)); // -4.75 s
    plist_t inner = plist_new_array();
    plist_array_append_item(inner, plist_new_string("x"));
    plist_array_append_item(inner, plist_new_bool(1));
    plist_dict_set_item(root, "inner", inner);
    char* bytes = nullptr;
    uint32_t length = 0;
    plist_to_bin(root, &bytes, &length);
    std::string file = testenv::makeScratchDir("plist") + "/binary.plist";
    writeFile(file, std::string(bytes, length));
    plist_to_bin_free(bytes);
    plist_free(root);

    std::string error;
    auto value = plat::readPropertyListFile(file, &error);
    ASSERT_TRUE(value) << error;
    EXPECT_EQ(*value, PropertyValue(PropertyValue::Dictionary{
                          {"negative", -17},
                          {"when", PropertyValue::date(-4.75)},
                          {"inner", PropertyValue::Array{"x", true}},
                      }));

    EXPECT_FALSE(plat::readPropertyListFile(file + ".missing", &error));
    EXPECT_NE(error.find("binary.plist.missing"), std::string::npos);
}

} // namespace
