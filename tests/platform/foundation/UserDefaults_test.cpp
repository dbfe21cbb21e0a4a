/*
 * Tests UserDefaults as a store of property values kept in a property-list file at a given path.
 * Most tests write through one instance and read back through a second instance opened on the same
 * path, so only what reached disk counts. Broken, hostile or unreadable files are placed on disk
 * first. The constructor must then start empty and report a problem() naming the file and the
 * cause, and a file it could read but not parse must be moved to path + ".corrupt". Helpers build
 * binary property lists byte by byte, so offsets, references and nesting can be set exactly.
 */
#include "platform/foundation/UserDefaults.h"
#include "tests/support/FileBytes.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>
#include <plist/plist.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>
#include <vector>

using plat::PropertyValue;
using plat::UserDefaults;

namespace {

using testenv::readFile;
using testenv::writeFile;

// Every kind is nested in one value: integer, real, string, empty array and dictionary, date, data
// holding 0 and 0xff, bool, and text with non-ASCII and XML-special characters. One equality check
// after reopening therefore covers the whole round trip.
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
        // This instance is scoped so it is destroyed before the file is reopened, and the second
        // instance sees only what was written to disk.
        UserDefaults defaults(file);
        defaults.setBool(true, "soundOn");
        // -9000000000 lies outside the 32-bit range, so storage that narrowed integers would fail
        // the check after reopening.
        defaults.setInteger(-9000000000LL, "count");
        defaults.setDouble(0.1, "volume");
        defaults.setString("Mumblet", "name");
        EXPECT_TRUE(defaults.setObject(nestedValue(), "nested"));
        // A negative date must also come back with its sign and value intact.
        EXPECT_TRUE(defaults.setObject(PropertyValue::date(-12.0), "before2001"));
        defaults.setString("short-lived", "removed");
        // The key is set and then removed before closing, so after reopening it must be absent
        // rather than saved as an empty value.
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
    // synchronize() on an instance with no pending changes still reports success.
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
    // The null inside the array makes the whole value refused, and the earlier 7 must stay in
    // place.
    EXPECT_FALSE(defaults.setObject(PropertyValue::Array{1, PropertyValue()}, "kept"));
    // A string with an embedded NUL is refused too, even though the bytes are well-formed UTF-8.
    EXPECT_FALSE(defaults.setObject(std::string("a\0b", 3), "kept"));
    EXPECT_EQ(defaults.integerForKey("kept"), 7);
    // A null top-level value is accepted and acts as removal; a fresh instance on the same file
    // shows the removal was written.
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
    // Each row is stored under the same key with the result each getter must give. "  42.5 apples"
    // yields 42 and 42.5, -3.75 yields integer -3, and an array converts to nothing: false, 0, 0.0
    // and no string.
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
        // ASSERT stops the loop if a store is refused, since the getters would otherwise read the
        // previous row's value.
        ASSERT_TRUE(defaults.setObject(c.stored, "key"));
        // The trace shows the stored value as a string, or a marker when stringForKey gives none.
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
    // The cases are text that is no property list, XML cut short, a well-formed list whose top is
    // an array, and a short binary file; each must load as empty.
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
        // A stale .corrupt file is placed first; after loading, it must hold the new bad content,
        // so an older copy is replaced rather than kept.
        writeFile(file + ".corrupt", "an older bad file");

        UserDefaults defaults(file);
        EXPECT_TRUE(defaults.dictionaryRepresentation().empty());
        EXPECT_EQ(readFile(file + ".corrupt"), content);

        // Saving afterwards writes a new file at the original path, and the .corrupt copy must be
        // unchanged by that save.
        defaults.setInteger(5, "afterwards");
        EXPECT_EQ(UserDefaults(file).integerForKey("afterwards"), 5);
        EXPECT_EQ(readFile(file + ".corrupt"), content);
    }
}

// A binary property list: `objects` (each one's bytes, references one byte wide unless
// `wide`), then the table of their offsets and the trailer; object 0 is the top.
std::string binaryPlist(const std::vector<std::string>& objects, bool wide = false) {
    // Each offset is taken before its object is appended, so it counts from the start of the file,
    // header included; the first offset is always 8.
    std::string file = "bplist00";
    std::vector<size_t> offsets;
    for (const auto& object : objects) {
        offsets.push_back(file.size());
        file += object;
    }
    // Appends value as width big-endian bytes; for example, 0x0102 at width 4 appends 00 00 01 02.
    auto be = [&](uint64_t value, int width) {
        for (int i = width - 1; i >= 0; --i)
            file += char((value >> (8 * i)) & 0xFF);
    };
    // The offset table follows the last object, and the trailer's final field points here.
    const size_t table = file.size();
    for (size_t offset : offsets)
        be(offset, 4);
    // Trailer: six unused bytes, then offset width 4 (matching the 4-byte entries just written),
    // then reference width, then object count, top index 0 and table offset, each 8 bytes.
    file += std::string(6, '\0');
    file += char(4);
    file += char(wide ? 4 : 1);
    be(objects.size(), 8);
    be(0, 8);
    be(table, 8);
    return file;
}

// Emits 4 big-endian bytes when wide, otherwise only the low byte, so a narrow index must be below
// 256 to come out unchanged.
std::string ref(uint32_t index, bool wide) {
    std::string bytes;
    for (int i = wide ? 3 : 0; i >= 0; --i)
        bytes += char((index >> (8 * i)) & 0xFF);
    return bytes;
}

// Arrays nested `depth` deep.
std::string deepBinaryPlist(int depth) {
    // Object i refers to object i + 1 and the last object ends the chain, giving depth + 1
    // objects. Wide references are needed because the indices exceed 255.
    std::vector<std::string> objects;
    for (int i = 0; i < depth; ++i)
        objects.push_back("\xA1" + ref(uint32_t(i + 1), true));
    objects.push_back("\xA0");
    return binaryPlist(objects, true);
}

// Each level holds the next one twice: a few hundred bytes meaning 2^levels values.
std::string doublingBinaryPlist(int levels) {
    // Both references at level i point to object i + 1, so the file grows linearly while the
    // expanded tree has 2^levels leaves; 40 levels gives about 1.1 × 10^12.
    std::vector<std::string> objects;
    for (int i = 0; i < levels; ++i)
        objects.push_back("\xA2" + ref(uint32_t(i + 1), false) + ref(uint32_t(i + 1), false));
    objects.push_back("\x51x");
    return binaryPlist(objects);
}

std::string deepXmlPlist(int depth) {
    // The depth arrays sit inside a dict and are all closed, so the XML is well formed and only
    // its depth is at fault.
    std::string text = "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>a</key>";
    for (int i = 0; i < depth; ++i)
        text += "<array>";
    for (int i = 0; i < depth; ++i)
        text += "</array>";
    return text + "</dict></plist>\n";
}

TEST(UserDefaults, AnyFileLetsTheProgramStartAndIsMovedAsideNamingTheFault) {
    const struct {
        const char* what;
        std::string content;
        const char* problem;
    } cases[] = {
        {"a UTF-16 string holding a NUL",
         binaryPlist({"\xD1\x01\x02",
                      "\x51"
                      "a",
                      std::string("\x63\0x\0\0\0y", 7)}),
         "a string with a NUL character"},
        {"levels each pointing twice at the next", doublingBinaryPlist(40), "holds more than"},
        {"binary arrays nested 100,000 deep", deepBinaryPlist(100000), "nested deeper than 128 levels"},
        {"XML arrays nested 200,000 deep", deepXmlPlist(200000), "nested deeper than 128 levels"},
        {"XML nesting hidden behind quoted attributes",
         "<?xml version=\"1.0\"?><plist version=\"1.0\">" +
             [] {
                 // The quoted '/>' must not be read as closing the tag, so each of these 200000
                 // unclosed tags opens one more level.
                 std::string open;
                 for (int i = 0; i < 200000; ++i)
                     open += "<array a='/>'>";
                 return open;
             }() +
             "</plist>",
         "nested deeper than 128 levels"},
        {"a file over 8 MiB",
         "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>a</key><string>" +
             std::string(9 << 20, 'x') + "</string></dict></plist>",
         "larger than 8 MiB"},
        {"a reference past the last object", binaryPlist({"\xA1\x07"}), "missing object"},
        {"an offset past the file's end",
         std::string("bplist00\xA0", 9) + std::string("\xff\xff\xff\xff", 4) + std::string(6, '\0') +
             "\x04\x01" + std::string(7, '\0') + "\x01" + std::string(15, '\0') + "\x09",
         "outside the file"},
        {"a string longer than the file",
         binaryPlist({std::string("\x5F\x13\x7f\xff\xff\xff\xff\xff\xff\xff", 10)}), "outside the file"},
        {"a dictionary keyed by a number", binaryPlist({"\xD1\x01\x01", "\x10\x05"}), "key is not a string"},
        {"an XML string holding a NUL",
         "<?xml version=\"1.0\"?><plist "
         "version=\"1.0\"><dict><key>a</key><string>x&#0;y</string></dict></plist>",
         "not a valid property list"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string dir = testenv::makeScratchDir("defaults");
        std::string file = dir + "/UserDefaults.plist";
        writeFile(file, c.content);

        UserDefaults defaults(file);
        EXPECT_TRUE(defaults.dictionaryRepresentation().empty());
        // The problem text must start its message with the file path followed by ": ", then give
        // the cause and where the file was moved.
        EXPECT_NE(defaults.problem().find(file + ": "), std::string::npos) << defaults.problem();
        EXPECT_NE(defaults.problem().find(c.problem), std::string::npos) << defaults.problem();
        EXPECT_NE(defaults.problem().find("moved aside to " + file + ".corrupt"), std::string::npos);
        // Compared with == inside EXPECT_TRUE, so a failure does not print these contents, some of
        // which are megabytes long.
        EXPECT_TRUE(readFile(file + ".corrupt") == c.content);

        // Saving must still work after recovery, creating a new file at the original path.
        defaults.setInteger(5, "afterwards");
        EXPECT_EQ(UserDefaults(file).integerForKey("afterwards"), 5);
    }
}

TEST(UserDefaults, AFileThatCannotBeReadIsSaidAndLeftAlone) {
    std::string dir = testenv::makeScratchDir("defaults");
    // A folder where the file should be, and (where permissions bind us) a file we may not read.
    std::string folder = dir + "/folder/UserDefaults.plist";
    std::filesystem::create_directories(folder);
    std::vector<std::string> unreadable{folder};
    // A process with effective uid 0 can read regardless of permission bits, so the locked file is
    // added only for other users.
    if (geteuid() != 0) {
        std::filesystem::create_directories(dir + "/locked");
        writeFile(dir + "/locked/UserDefaults.plist", "<plist><dict/></plist>");
        // perms::none clears every permission bit, so opening the file for reading fails.
        std::filesystem::permissions(dir + "/locked/UserDefaults.plist", std::filesystem::perms::none);
        unreadable.push_back(dir + "/locked/UserDefaults.plist");
    }
    for (const auto& file : unreadable) {
        SCOPED_TRACE(file);
        UserDefaults defaults(file);
        EXPECT_NE(defaults.problem().find(file + ": cannot read the user defaults"), std::string::npos)
            << defaults.problem();
        defaults.setInteger(5, "notKept");
        // Saving to an unreadable path fails, and nothing is moved aside: the path still exists,
        // no .corrupt appears, and the folder stays a folder.
        EXPECT_FALSE(defaults.synchronize());
        EXPECT_TRUE(std::filesystem::exists(file));
        EXPECT_FALSE(std::filesystem::exists(file + ".corrupt"));
        EXPECT_EQ(std::filesystem::is_directory(file), file == folder);
    }
}

TEST(PropertyListFile, ReadsBinaryPropertyLists) {
    plist_t root = plist_new_dict();
    // plist_new_uint takes an unsigned value, so the bits of -17 are stored, and
    // readPropertyListFile must give back -17.
    plist_dict_set_item(root, "negative", plist_new_uint(static_cast<uint64_t>(-17LL)));
    // The microsecond part adds to the negative seconds instead of extending them away from zero.
    plist_dict_set_item(root, "when", plist_new_date(-5, 250000)); // -4.75 s
    plist_t inner = plist_new_array();
    plist_array_append_item(inner, plist_new_string("x"));
    plist_array_append_item(inner, plist_new_bool(1));
    plist_dict_set_item(root, "inner", inner);
    char* bytes = nullptr;
    uint32_t length = 0;
    // plist_to_bin allocates the output, which is released with plist_to_bin_free once copied into
    // the file.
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

    // A missing file gives no value and an error that names the path.
    EXPECT_FALSE(plat::readPropertyListFile(file + ".missing", &error));
    EXPECT_NE(error.find("binary.plist.missing"), std::string::npos);
}

} // namespace
