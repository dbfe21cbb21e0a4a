#include "audio/fft/InputGate.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Operations: P the player starts, S its queue stops (skip 3), M / U the main screen
// mutes / unmutes, b a filled buffer arrives. Decisions: + processed, - dropped.
struct GateCase {
    std::string name;
    std::string operations;
    std::string decisions;
    bool mutedAfter;
    int skipAfter;
};

void PrintTo(const GateCase& c, std::ostream* os) {
    *os << c.name;
}

class Gate : public ::testing::TestWithParam<GateCase> {};

TEST_P(Gate, DecidesEachBuffer) {
    const GateCase& c = GetParam();
    InputGate gate;
    std::string decisions;
    for (char op : c.operations) {
        switch (op) {
        case 'P':
            gate.muteForPlayback();
            break;
        case 'S':
            gate.skipAfterPlayback();
            break;
        case 'M':
            gate.setInputMuted(true);
            break;
        case 'U':
            gate.setInputMuted(false);
            break;
        case 'b':
            decisions += gate.admitBuffer() ? '+' : '-';
            break;
        default:
            FAIL() << "unknown operation " << op;
        }
    }
    EXPECT_EQ(decisions, c.decisions);
    EXPECT_EQ(gate.inputMuted(), c.mutedAfter);
    EXPECT_EQ(gate.buffersToSkip(), c.skipAfter);
}

INSTANTIATE_TEST_SUITE_P(
    InputGate, Gate,
    ::testing::Values(GateCase{"OpenGateProcessesEverything", "bbb", "+++", false, 0},
                      GateCase{"MainScreenMutes", "MbbUb", "--+", false, 0},
                      GateCase{"PlaybackDropsInput", "Pbbbb", "----", true, 0},
                      GateCase{"ThirdBufferAfterPlaybackIsProcessed", "PbSbbbb", "---++", false, 0},
                      GateCase{"PlayerRestartingWhileSkippingMutesAgain", "PSbPbbbbb", "------", true, 0},
                      GateCase{"UnmutedWhileSkippingProcessesAtOnce", "PSUbbb", "+++", false, 0},
                      GateCase{"MutedWhileSkippingStillOpensOnTheThird", "PSbMbb", "--+", false, 0},
                      GateCase{"SkipWithoutMuteDropsNothing", "Sbbbb", "++++", false, 0},
                      GateCase{"StopWithoutBuffersKeepsTheCount", "PS", "", true, 3}),
    [](const auto& info) { return info.param.name; });

} // namespace
