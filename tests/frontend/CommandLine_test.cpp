#include "frontend/CommandLine.h"

#include <gtest/gtest.h>

using frontend::parseCommandLine;

TEST(CommandLineTest, ParsesEveryOption) {
    const auto r = parseCommandLine({"--headless", "--mic",       "in.wav", "--speaker=out.wav", "--frames",
                                     "f",          "--script",    "s.json", "--until",           "12.5",
                                     "--tablet",   "--documents", "d",      "--bundle",          "b",
                                     "--verbose",  "--seed",      "42",     "--views",           "v.txt"});
    ASSERT_EQ(r.error, "");
    const auto& o = r.options;
    EXPECT_TRUE(o.headless && o.tablet && o.verbose);
    EXPECT_EQ(o.micFile, "in.wav");
    EXPECT_EQ(o.speakerFile, "out.wav");
    EXPECT_EQ(o.framesDir, "f");
    EXPECT_EQ(o.scriptFile, "s.json");
    EXPECT_DOUBLE_EQ(o.untilSeconds.value(), 12.5);
    EXPECT_EQ(o.documentsDir, "d");
    EXPECT_EQ(o.bundleDir, "b");
    EXPECT_EQ(o.seed.value(), 42u);
    EXPECT_EQ(o.viewsFile, "v.txt");
}

TEST(CommandLineTest, RejectsBadInputWithAClearMessage) {
    const struct {
        std::vector<std::string> args;
        const char* error;
    } cases[] = {
        {{"--bogus"}, "unknown option \"--bogus\""},
        {{"--mic"}, "option '--mic' needs a value (FILE)"},
        {{"--mic="}, "option '--mic' needs a value (FILE)"},
        {{"--until", "soon"}, "option '--until' needs a number of seconds, not \"soon\""},
        {{"--until", "-1"}, "option '--until' needs a number of seconds, not \"-1\""},
        {{"--until", "86401"}, "option '--until' allows at most 86400 seconds (a day), not \"86401\""},
        {{"--tablet=yes"}, "option '--tablet' takes no value"},
        {{"--seed", "-3"}, "option '--seed' needs a whole number, not \"-3\""},
        {{"--seed", "99999999999999999999999"},
         "option '--seed' needs a whole number, not \"99999999999999999999999\""},
        {{"stray"}, "unknown option \"stray\""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(parseCommandLine(c.args).error, c.error);
}

TEST(CommandLineTest, HelpListsEveryOption) {
    const std::string help = frontend::helpText("jibberloo");
    for (const char* o : {"--headless", "--mic", "--speaker", "--frames", "--script", "--until", "--tablet",
                          "--documents", "--bundle", "--seed", "--verbose", "--views", "--help"})
        EXPECT_NE(help.find(o), std::string::npos) << o;
}
