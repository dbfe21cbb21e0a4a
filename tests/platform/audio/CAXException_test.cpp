// The audio error's printed form.
#include "platform/audio/CAXException.h"

#include <gtest/gtest.h>

#include <climits>

using plat::CAXException;

namespace {

TEST(CAXExceptionTest, StatusIsPrintedAsCharactersDecimalOrHex) {
    struct Case {
        int32_t status;
        const char* printed;
    };
    const Case cases[] = {
        {0, "0"},
        {-50, "-50"},
        {-66681, "-66681"},
        {199999, "199999"},
        {-199999, "-199999"},
        {200000, "0x30d40"},
        {-200000, "0xfffcf2c0"},
        {INT32_MIN, "0x80000000"},
        {plat::fourCharCode("fmt?"), "'fmt?'"},
        {plat::fourCharCode("!dev"), "'!dev'"},
        {0x20202020, "'    '"},
        {0x41424300, "0x41424300"}, // "ABC" and a NUL: not all printable
        {0x7f414243, "0x7f414243"}, // DEL is not printable
        {0x41424380, "0x41424380"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CAXException::FormatError(c.status), c.printed) << c.status;
}

TEST(CAXExceptionTest, ErrorLineNamesTheOperationAndStatus) {
    EXPECT_EQ(CAXException("AudioQueueStart failed", plat::fourCharCode("!dev")).errorLine(),
              "Error: AudioQueueStart failed ('!dev')\n");
    EXPECT_EQ(CAXException("couldn't get queue's format", -50).errorLine(),
              "Error: couldn't get queue's format (-50)\n");
    try {
        plat::throwIfAudioError(-66681, "AudioQueueStart failed");
        FAIL() << "no exception";
    } catch (const CAXException& e) {
        EXPECT_STREQ(e.what(), "AudioQueueStart failed");
        EXPECT_EQ(e.status(), -66681);
    }
    EXPECT_NO_THROW(plat::throwIfAudioError(0, "fine"));
}

} // namespace
