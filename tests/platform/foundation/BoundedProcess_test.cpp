#include "platform/foundation/BoundedProcess.h"

#include "tests/support/ScopedEnv.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/bounded/StandInWorkerPath.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <csignal>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <pthread.h>
#include <set>
#include <sstream>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

using plat::BoundedRun;
using plat::ProcessBounds;
using End = BoundedRun::End;
using ::testing::HasSubstr;

const char* endName(End end) {
    switch (end) {
    case End::Answered:
        return "Answered";
    case End::TooLong:
        return "TooLong";
    case End::TooMuchMemory:
        return "TooMuchMemory";
    case End::AnswerTooLong:
        return "AnswerTooLong";
    case End::Failed:
        return "Failed";
    case End::Cancelled:
        return "Cancelled";
    case End::CannotStart:
        return "CannotStart";
    }
    return "?";
}

// Small bounds, so that a run past one ends soon.
ProcessBounds smallBounds() {
    ProcessBounds bounds;
    bounds.cpuSeconds = 0.5;
    bounds.wallSeconds = 3;
    bounds.memoryBytes = 64u << 20;
    bounds.answerBytes = 1u << 20;
    return bounds;
}

std::vector<std::string> standIn(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), testenv::standInWorker());
    return arguments;
}

BoundedRun runStandIn(const std::vector<std::string>& arguments, const std::string& question = "question",
                      const ProcessBounds& bounds = smallBounds()) {
    const std::atomic<bool> cancelled{false};
    return plat::runBounded(standIn(arguments), question, bounds, cancelled);
}

// Why a child of this process is still there (living or a zombie); empty when none is.
std::string childLeft() {
    siginfo_t info{};
    if (::waitid(P_ALL, 0, &info, WEXITED | WNOHANG | WNOWAIT) != 0 && errno == ECHILD) return {};
    if (info.si_pid != 0) return "an unreaped child " + std::to_string(info.si_pid);
    return "a living child";
}

std::set<std::string> openDescriptors() {
    std::set<std::string> open;
    DIR* dir = ::opendir("/proc/self/fd");
    while (const dirent* entry = ::readdir(dir))
        if (entry->d_name[0] != '.' && std::stoi(entry->d_name) != ::dirfd(dir)) open.insert(entry->d_name);
    ::closedir(dir);
    return open;
}

// Waits up to `seconds` for the child `pid` of ours to end and reaps it; its status, or
// nullopt when it was still running (it is then killed and reaped).
std::optional<int> endOf(pid_t pid, double seconds = 10) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    int status = 0;
    while (std::chrono::steady_clock::now() < deadline) {
        if (::waitpid(pid, &status, WNOHANG) == pid) return status;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
    return std::nullopt;
}

// Orphans of the processes this one starts become its children while it lives, so that a
// test can wait for them.
class AdoptsOrphans {
  public:
    AdoptsOrphans() { ::prctl(PR_SET_CHILD_SUBREAPER, 1); }
    ~AdoptsOrphans() { ::prctl(PR_SET_CHILD_SUBREAPER, 0); }
    AdoptsOrphans(const AdoptsOrphans&) = delete;
    AdoptsOrphans& operator=(const AdoptsOrphans&) = delete;
};

// The stand-in's report ("name: value" lines) as a map.
std::map<std::string, std::string> reportOf(const std::string& answer) {
    std::map<std::string, std::string> fields;
    std::istringstream lines(answer);
    std::string line;
    while (std::getline(lines, line)) {
        const size_t colon = line.find(':');
        if (colon == std::string::npos) continue;
        const size_t value = line.find_first_not_of(" \t", colon + 1);
        fields[line.substr(0, colon)] = value == std::string::npos ? "" : line.substr(value);
    }
    return fields;
}

// What the stand-in's report tells of the place every bounded child runs in (its limits
// are each test's own).
void expectThePlaceOfABoundedChild(const std::map<std::string, std::string>& report) {
    EXPECT_EQ(report.at("fds"), "0,1,2");
    EXPECT_EQ(report.at("core"), "0/0");
    EXPECT_EQ(report.at("ownGroup"), "1");
    EXPECT_EQ(report.at("deathSignal"), std::to_string(SIGKILL));
    EXPECT_EQ(report.at("ourVariables"), "0");
    EXPECT_EQ(report.at("SigBlk"), "0000000000000000");
    EXPECT_EQ(report.at("SigIgn"), "0000000000000000");
    EXPECT_EQ(report.at("NoNewPrivs"), "1");
    EXPECT_EQ(report.at("Seccomp"), "2");
}

// Reads `path` once it holds something, for up to 20 s.
std::string contentsOnceWritten(const std::string& path) {
    for (int i = 0; i < 2000; ++i) {
        std::ifstream file(path);
        std::string contents((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        if (!contents.empty()) return contents;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return {};
}

struct EndCase {
    const char* name;
    std::vector<std::string> arguments;
    End expected;
    const char* detail = ""; // a part of the detail expected, when it is the same in every build
    double wallSeconds = 3;
    double cpuSeconds = 0.5;
    size_t questionBytes = 8;
};

void PrintTo(const EndCase& c, std::ostream* os) {
    *os << c.name;
}

std::string caseName(const ::testing::TestParamInfo<EndCase>& info) {
    return info.param.name;
}

ProcessBounds boundsOf(const EndCase& c) {
    ProcessBounds bounds = smallBounds();
    bounds.wallSeconds = c.wallSeconds;
    bounds.cpuSeconds = c.cpuSeconds;
    return bounds;
}

// The stand-in with the case's arguments, or the program the case names by its path.
std::vector<std::string> commandOf(const EndCase& c) {
    if (!c.arguments.empty() && c.arguments.front().front() != '/') return standIn(c.arguments);
    return c.arguments;
}

void expectEndedAs(const BoundedRun& run, const EndCase& c) {
    EXPECT_STREQ(endName(run.end), endName(c.expected)) << run.detail;
    EXPECT_THAT(run.detail, HasSubstr(c.detail));
    if (run.end != End::Answered) {
        EXPECT_FALSE(run.detail.empty());
        EXPECT_TRUE(run.answer.empty()) << "a part of an answer is no answer";
    }
}

class BoundedProcessEnds : public ::testing::TestWithParam<EndCase> {};

TEST_P(BoundedProcessEnds, EachWayOfEndingIsToldAndLeavesNothingBehind) {
    const EndCase& c = GetParam();
    const std::set<std::string> descriptorsBefore = openDescriptors();
    const std::atomic<bool> cancelled{false};
    const BoundedRun run =
        plat::runBounded(commandOf(c), std::string(c.questionBytes, 'q'), boundsOf(c), cancelled);
    expectEndedAs(run, c);
    EXPECT_EQ(childLeft(), "");
    EXPECT_EQ(openDescriptors(), descriptorsBefore);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BoundedProcessEnds,
    ::testing::Values(
        EndCase{"Answers", {"echo"}, End::Answered},
        EndCase{"LoopsOnceReady", {"spin"}, End::TooLong, "processor time"},
        // Its own soft limit of one second comes before the watch's 1.5 s: the kernel's SIGXCPU.
        EndCase{"PassesTheKernelsProcessorLimit", {"xcpu"}, End::TooLong, "signal 24", 5, 1.5},
        EndCase{"NeverAnswers", {"sleep"}, End::TooLong, "took more", 1},
        EndCase{"NeverSaysItIsReady", {"silent"}, End::TooLong, "took more", 1},
        EndCase{"AllocatesWithoutEnd", {"allocate"}, End::TooMuchMemory},
        // Its address space was taken before ready: only the watch of its resident memory stops it.
        EndCase{
            "TouchesSpaceReservedBeforeReady", {"touch-reserved"}, End::TooMuchMemory, "held more memory"},
        EndCase{"ExitsOutOfMemory", {"exit", std::to_string(plat::kExitOutOfMemory)}, End::TooMuchMemory},
        EndCase{"Crashes", {"crash"}, End::Failed},
        EndCase{"ExitsWithAnError", {"exit", "3"}, End::Failed, "exit status 3"},
        EndCase{"EndsBeforeItIsReady", {"unready-exit"}, End::Failed, "before it was ready"},
        EndCase{"WritesSomethingElseThanReady", {"garbage"}, End::Failed, "protocol"},
        EndCase{"AnswersWithoutEnd", {"flood"}, End::AnswerTooLong},
        EndCase{"AnswersAByteTooMany", {"answer", std::to_string((1u << 20) + 1)}, End::AnswerTooLong},
        EndCase{"IsNoProgram", {"/nonexistent/worker"}, End::CannotStart, "No such file"},
        EndCase{"IsAFolder", {"/"}, End::CannotStart, "cannot run /"},
        EndCase{"IsNothing", {}, End::CannotStart}),
    caseName);

// The kernel's account of a child's peak memory counts the copy of us that fork made before
// its program ran: a child of a large program that crashes has not passed its memory.
TEST(BoundedProcess, TheProgramsOwnSizeIsNotCountedAsTheChilds) {
    const std::vector<char> held(size_t(96) << 20, 1); // resident: every page written
    const BoundedRun run = runStandIn({"crash"});
    EXPECT_STREQ(endName(run.end), "Failed") << run.detail;
    EXPECT_EQ(held.back(), 1);
}

TEST(BoundedProcess, AnswersALargeQuestionOfEveryByte) {
    std::string question;
    for (size_t i = 0; i < (1u << 20) + 7; ++i)
        question.push_back(char(i * 131 % 256));
    ProcessBounds bounds = smallBounds();
    bounds.answerBytes = question.size();
    const BoundedRun run = runStandIn({"echo"}, question, bounds);
    ASSERT_EQ(run.end, End::Answered) << run.detail;
    EXPECT_EQ(run.answer, std::string(question.rbegin(), question.rend()));
    EXPECT_EQ(childLeft(), "");
}

TEST(BoundedProcess, AnAnswerOfExactlyItsBoundIsWhole) {
    const BoundedRun run = runStandIn({"answer", std::to_string(1u << 20)});
    ASSERT_EQ(run.end, End::Answered) << run.detail;
    EXPECT_EQ(run.answer, std::string(1u << 20, 'a'));
}

// The program does not ignore SIGPIPE: a child that answers without reading its question,
// and exits, must neither hold up the writing of a question larger than a pipe holds nor
// end this process.
TEST(BoundedProcess, AChildThatAnswersUnaskedNeitherHoldsUpNorEndsTheProgram) {
    struct sigaction defaultPipe {
    }, old{};
    defaultPipe.sa_handler = SIG_DFL;
    ::sigaction(SIGPIPE, &defaultPipe, &old);
    ProcessBounds bounds = smallBounds();
    bounds.answerBytes = 4u << 20;
    const BoundedRun run =
        runStandIn({"unread", std::to_string(2u << 20)}, std::string(4u << 20, 'q'), bounds);
    ::sigaction(SIGPIPE, &old, nullptr);
    ASSERT_EQ(run.end, End::Answered) << run.detail;
    EXPECT_EQ(run.answer.size(), 2u << 20);
    sigset_t pending, blocked;
    ::sigpending(&pending);
    ::pthread_sigmask(SIG_BLOCK, nullptr, &blocked);
    EXPECT_FALSE(sigismember(&pending, SIGPIPE)) << "a SIGPIPE is left for the thread";
    EXPECT_FALSE(sigismember(&blocked, SIGPIPE)) << "the thread's signal mask is not put back";
}

TEST(BoundedProcess, TheChildHoldsOnlyItsPipesAndRunsUnderItsBounds) {
    testenv::ScopedEnv secret("JIBBERLOO_TEST_SECRET", "hunter2");
    // What this thread blocks and the program ignores is not passed on.
    sigset_t usr1, old;
    sigemptyset(&usr1);
    sigaddset(&usr1, SIGUSR1);
    ::pthread_sigmask(SIG_BLOCK, &usr1, &old);
    struct sigaction ignore {
    }, oldAction{};
    ignore.sa_handler = SIG_IGN;
    ::sigaction(SIGUSR2, &ignore, &oldAction);
    // And one of the two the C library keeps for itself, as some test runners leave them.
    const unsigned long ignoreAction[4] = {reinterpret_cast<unsigned long>(SIG_IGN)};
    unsigned long oldKept[4] = {};
    ASSERT_EQ(::syscall(SYS_rt_sigaction, 33, ignoreAction, oldKept, 8), 0);
    // A descriptor opened without close-on-exec, as a library might leave one.
    const int inheritable = ::open("/dev/null", O_RDONLY);
    const BoundedRun run = runStandIn({"report"});
    ::close(inheritable);
    ::sigaction(SIGUSR2, &oldAction, nullptr);
    ::syscall(SYS_rt_sigaction, 33, oldKept, nullptr, 8);
    ::pthread_sigmask(SIG_SETMASK, &old, nullptr);

    ASSERT_EQ(run.end, End::Answered) << run.detail;
    const auto report = reportOf(run.answer);
    expectThePlaceOfABoundedChild(report);
    EXPECT_EQ(report.at("cpu"), "1/2"); // 0.5 s rounded up, and SIGKILL a second later
    EXPECT_NE(report.at("as"), "inf/inf");
}

TEST(BoundedProcess, TheChildHasNoNetwork) {
    const BoundedRun run = runStandIn({"network"});
    ASSERT_EQ(run.end, End::Answered) << run.detail;
    const auto report = reportOf(run.answer);
    EXPECT_EQ(report.at("socket"), std::to_string(EACCES));
    EXPECT_EQ(report.at("io_uring"), std::to_string(ENOSYS));
}

TEST(BoundedProcess, WhatTheChildStartedEndsWithIt) {
    const AdoptsOrphans adopts;
    const BoundedRun run = runStandIn({"grandchild"});
    ASSERT_EQ(run.end, End::Answered) << run.detail;
    const pid_t grandchild = std::stoi(run.answer);
    const std::optional<int> status = endOf(grandchild);
    ASSERT_TRUE(status) << "the grandchild outlived the run";
    EXPECT_TRUE(WIFSIGNALED(*status) && WTERMSIG(*status) == SIGKILL);
    EXPECT_EQ(childLeft(), "");
}

TEST(BoundedProcess, ACancelFromAnotherThreadEndsTheRun) {
    const std::string pidFile = testenv::makeScratchDir("bounded") + "/worker.pid";
    ProcessBounds bounds = smallBounds();
    bounds.wallSeconds = 60; // only the cancel can end it sooner
    std::atomic<bool> cancelled{false};
    std::thread canceller([&] {
        contentsOnceWritten(pidFile); // the child is running
        cancelled = true;
    });
    const BoundedRun run = plat::runBounded(standIn({"sleep", pidFile}), "question", bounds, cancelled);
    canceller.join();
    EXPECT_EQ(run.end, End::Cancelled) << run.detail;
    EXPECT_EQ(childLeft(), "");
}

TEST(BoundedProcess, ARunCancelledBeforeItsStartStartsNothing) {
    const std::string pidFile = testenv::makeScratchDir("bounded") + "/worker.pid";
    const std::atomic<bool> cancelled{true};
    const BoundedRun run =
        plat::runBounded(standIn({"sleep", pidFile}), "question", smallBounds(), cancelled);
    EXPECT_EQ(run.end, End::Cancelled) << run.detail;
    EXPECT_FALSE(std::filesystem::exists(pidFile));
    EXPECT_EQ(childLeft(), "");
}

// Runs `work` in a program of its own (a fork of this one), where it starts a child that
// writes its process id to the file `work` is given and waits; kills the program and expects
// the child to end with it.
void expectTheChildToEndWithItsProgram(
    const std::function<void(const std::string& pidFile, const ProcessBounds& bounds)>& work) {
    const AdoptsOrphans adopts;
    const std::string pidFile = testenv::makeScratchDir("bounded") + "/worker.pid";
    const pid_t program = ::fork();
    ASSERT_GE(program, 0);
    if (program == 0) {
        ::alarm(30);
        ProcessBounds bounds = smallBounds();
        bounds.wallSeconds = 30;
        work(pidFile, bounds);
        ::_exit(0);
    }
    const std::string worker = contentsOnceWritten(pidFile);
    ASSERT_FALSE(worker.empty());
    ::kill(program, SIGKILL);
    ASSERT_TRUE(endOf(program));
    const std::optional<int> status = endOf(std::stoi(worker));
    ASSERT_TRUE(status) << "the worker outlived the program";
    EXPECT_TRUE(WIFSIGNALED(*status) && WTERMSIG(*status) == SIGKILL);
    EXPECT_EQ(childLeft(), "");
}

TEST(BoundedProcess, TheChildEndsWithTheProgramThatStartedIt) {
    expectTheChildToEndWithItsProgram([](const std::string& pidFile, const ProcessBounds& bounds) {
        runStandIn({"sleep", pidFile}, "question", bounds);
    });
}

} // namespace

namespace {

using plat::BoundedWorker;

// A stand-in serving framed questions, each as the next of `acts` says (see StandInWorker.cpp).
std::vector<std::string> serving(std::vector<std::string> acts) {
    acts.insert(acts.begin(), "serve");
    return standIn(std::move(acts));
}

// A worker started from `command`; the test fails when it is not ready.
BoundedWorker startedWorker(const std::vector<std::string>& command,
                            const ProcessBounds& bounds = smallBounds()) {
    const std::atomic<bool> cancelled{false};
    BoundedWorker worker;
    const BoundedRun started = worker.start(command, bounds, cancelled);
    EXPECT_STREQ(endName(started.end), "Answered") << started.detail;
    EXPECT_TRUE(worker.alive());
    return worker;
}

BoundedRun ask(BoundedWorker& worker, const std::string& question,
               const ProcessBounds& bounds = smallBounds()) {
    const std::atomic<bool> cancelled{false};
    return worker.ask(question, bounds, cancelled);
}

std::string reversed(const std::string& text) {
    return std::string(text.rbegin(), text.rend());
}

TEST(BoundedWorker, OneWorkerAnswersQuestionAfterQuestion) {
    const std::set<std::string> descriptorsBefore = openDescriptors();
    {
        std::string large;
        for (size_t i = 0; i < (1u << 20) + 7; ++i)
            large.push_back(char(i * 131 % 256));
        ProcessBounds bounds = smallBounds();
        bounds.answerBytes = large.size();
        BoundedWorker worker = startedWorker(serving({"pid", "echo", "echo", "echo", "pid"}));
        const BoundedRun first = ask(worker, "which");
        ASSERT_EQ(first.end, End::Answered) << first.detail;
        for (const std::string& question : {std::string("question"), std::string(), large}) {
            const BoundedRun run = ask(worker, question, bounds);
            ASSERT_EQ(run.end, End::Answered) << run.detail;
            EXPECT_EQ(run.answer, reversed(question));
            EXPECT_TRUE(worker.alive());
        }
        const BoundedRun last = ask(worker, "which");
        ASSERT_EQ(last.end, End::Answered) << last.detail;
        EXPECT_EQ(last.answer, first.answer) << "another process answered";
        EXPECT_GE(worker.usedSeconds(), 0.0);
    }
    EXPECT_EQ(childLeft(), "");
    EXPECT_EQ(openDescriptors(), descriptorsBefore);
}

// Processor time is counted from each question's start, by the watch and by the kernel's
// limit, which is raised each time (its hard limit left where a later question can have as
// much again).
TEST(BoundedWorker, EachQuestionHasItsWholeProcessorTime) {
    ProcessBounds bounds = smallBounds();
    bounds.cpuSeconds = 0.3;
    BoundedWorker worker =
        startedWorker(serving({"burn", "200", "burn", "200", "burn", "200", "report"}), bounds);
    for (int i = 0; i < 3; ++i) {
        const BoundedRun run = ask(worker, "burn", bounds);
        ASSERT_EQ(run.end, End::Answered) << "question " << i << ": " << run.detail;
    }
    const double used = worker.usedSeconds();
    EXPECT_GE(used, 0.6);
    // A bound longer than the first, to see the kernel's limit follow.
    ProcessBounds longer = bounds;
    longer.cpuSeconds = 2.5;
    const BoundedRun report = ask(worker, "report", longer);
    ASSERT_EQ(report.end, End::Answered) << report.detail;
    rlimit ours{};
    ::getrlimit(RLIMIT_CPU, &ours);
    const rlim_t soft = std::min<rlim_t>(rlim_t(std::ceil(used + longer.cpuSeconds)) + 1, ours.rlim_max);
    auto text = [](rlim_t v) { return v == RLIM_INFINITY ? std::string("inf") : std::to_string(v); };
    EXPECT_EQ(reportOf(report.answer).at("cpu"), text(soft) + "/" + text(ours.rlim_max));
}

// Memory is bounded from each question's start: what earlier questions keep does not count
// against the next, what it takes itself does.
TEST(BoundedWorker, EachQuestionHasItsWholeMemory) {
    const ProcessBounds bounds = smallBounds(); // 64 MiB
    BoundedWorker worker =
        startedWorker(serving({"keep", "40", "keep", "40", "use", "40", "report", "allocate"}), bounds);
    for (int i = 0; i < 3; ++i) {
        const BoundedRun run = ask(worker, "take", bounds);
        ASSERT_EQ(run.end, End::Answered) << "question " << i << ": " << run.detail;
    }
    EXPECT_GE(worker.grownBytes(), size_t(80) << 20);
    const BoundedRun report = ask(worker, "report", bounds);
    ASSERT_EQ(report.end, End::Answered) << report.detail;
    rlimit ours{};
    ::getrlimit(RLIMIT_AS, &ours);
    const std::string addressSpace = reportOf(report.answer).at("as");
    const std::string hard = ours.rlim_max == RLIM_INFINITY ? "inf" : std::to_string(ours.rlim_max);
    EXPECT_THAT(addressSpace, ::testing::EndsWith("/" + hard));
    EXPECT_NE(addressSpace, "inf/inf");
    const BoundedRun allocate = ask(worker, "allocate", bounds);
    EXPECT_STREQ(endName(allocate.end), "TooMuchMemory") << allocate.detail;
    EXPECT_FALSE(worker.alive());
    EXPECT_EQ(childLeft(), "");
}

// Each case: what the stand-in does with the second question.
class BoundedWorkerSecondQuestions : public ::testing::TestWithParam<EndCase> {};

// A worker that answered well once and then misbehaves ends as its bound says, and is
// killed and reaped with its descriptors closed; it is not asked again.
TEST_P(BoundedWorkerSecondQuestions, EndAsTheirBoundSaysAndLeaveNothingBehind) {
    const EndCase& c = GetParam();
    const std::set<std::string> descriptorsBefore = openDescriptors();
    const ProcessBounds bounds = boundsOf(c);
    std::vector<std::string> acts{"echo"};
    acts.insert(acts.end(), c.arguments.begin(), c.arguments.end());
    BoundedWorker worker = startedWorker(serving(acts), bounds);
    const BoundedRun first = ask(worker, "first", bounds);
    ASSERT_EQ(first.end, End::Answered) << first.detail;
    EXPECT_EQ(first.answer, "tsrif");

    const BoundedRun second = ask(worker, std::string(c.questionBytes, 'q'), bounds);
    expectEndedAs(second, c);
    if (c.expected == End::Answered) {
        EXPECT_TRUE(worker.alive());
        return;
    }
    EXPECT_FALSE(worker.alive());
    EXPECT_EQ(childLeft(), "");
    EXPECT_EQ(openDescriptors(), descriptorsBefore);
    const BoundedRun third = ask(worker, "third", bounds);
    EXPECT_STREQ(endName(third.end), "Failed");
    EXPECT_THAT(third.detail, HasSubstr("no worker"));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BoundedWorkerSecondQuestions,
    ::testing::Values(
        EndCase{"Loops", {"spin"}, End::TooLong, "processor time"},
        EndCase{"AllocatesWithoutEnd", {"allocate"}, End::TooMuchMemory},
        EndCase{"TakesMoreThanItsBound", {"keep", "80"}, End::TooMuchMemory},
        EndCase{"Crashes", {"crash"}, End::Failed},
        EndCase{"NeverAnswers", {"sleep"}, End::TooLong, "took more", 1},
        EndCase{"ExitsOutOfMemory", {"exit", std::to_string(plat::kExitOutOfMemory)}, End::TooMuchMemory},
        EndCase{"ExitsWithAnError", {"exit", "3"}, End::Failed, "exit status 3"},
        EndCase{"ExitsWellUnanswered", {"exit", "0"}, End::Failed, "before it answered"},
        EndCase{"SaysAnAnswerOf2To63Bytes",
                {"answer", "9223372036854775808"},
                End::AnswerTooLong,
                "9223372036854775808 bytes"},
        EndCase{"SaysAnAnswerOf2To64Bytes", {"answer", "18446744073709551615"}, End::AnswerTooLong},
        EndCase{"AnswersAByteTooMany", {"answer", std::to_string((1u << 20) + 1)}, End::AnswerTooLong},
        EndCase{"AnswersExactlyItsBound", {"answer", std::to_string(1u << 20)}, End::Answered},
        EndCase{"WritesPastItsAnswer", {"extra"}, End::Failed, "protocol"},
        // A question larger than a pipe holds, so that it cannot all be written before the answer.
        EndCase{"AnswersUnasked", {"unread"}, End::Failed, "protocol", 3, 0.5, size_t(1) << 20}),
    caseName);

class BoundedWorkerStarts : public ::testing::TestWithParam<EndCase> {};

TEST_P(BoundedWorkerStarts, ThatFailAreToldAndLeaveNothingBehind) {
    const EndCase& c = GetParam();
    const std::set<std::string> descriptorsBefore = openDescriptors();
    const std::atomic<bool> cancelled{false};
    {
        BoundedWorker worker;
        expectEndedAs(worker.start(commandOf(c), boundsOf(c), cancelled), c);
        EXPECT_FALSE(worker.alive());
        EXPECT_EQ(childLeft(), "");
    }
    EXPECT_EQ(openDescriptors(), descriptorsBefore);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BoundedWorkerStarts,
    ::testing::Values(EndCase{"NeverSaysItIsReady", {"silent"}, End::TooLong, "took more", 1},
                      EndCase{"WritesSomethingElseThanReady", {"garbage"}, End::Failed, "protocol"},
                      EndCase{"EndsBeforeItIsReady", {"unready-exit"}, End::Failed, "before it was ready"},
                      EndCase{"IsNoProgram", {"/nonexistent/worker"}, End::CannotStart, "No such file"},
                      EndCase{"IsNothing", {}, End::CannotStart}),
    caseName);

TEST(BoundedWorker, TheWorkerRunsUnderItsBoundsAsAChildAskedOnceDoes) {
    BoundedWorker worker = startedWorker(serving({"report", "network"}));
    const BoundedRun run = ask(worker, "report");
    ASSERT_EQ(run.end, End::Answered) << run.detail;
    expectThePlaceOfABoundedChild(reportOf(run.answer));
    const BoundedRun network = ask(worker, "network");
    ASSERT_EQ(network.end, End::Answered) << network.detail;
    EXPECT_EQ(reportOf(network.answer).at("socket"), std::to_string(EACCES));
    EXPECT_EQ(reportOf(network.answer).at("io_uring"), std::to_string(ENOSYS));
}

// A kept worker is forked on a thread of its own: the thread that started it may end.
TEST(BoundedWorker, AWorkerOutlivesTheThreadThatStartedIt) {
    BoundedWorker worker;
    std::thread starter([&] { worker = startedWorker(serving({})); });
    starter.join();
    const BoundedRun run = ask(worker, "still there");
    EXPECT_EQ(run.end, End::Answered) << run.detail;
    EXPECT_EQ(run.answer, reversed("still there"));
}

TEST(BoundedWorker, AWorkerEndsWithTheProgramThatStartedIt) {
    expectTheChildToEndWithItsProgram([](const std::string& pidFile, const ProcessBounds& bounds) {
        const std::atomic<bool> cancelled{false};
        BoundedWorker worker;
        std::thread starter([&] { worker.start(serving({"sleep", pidFile}), bounds, cancelled); });
        starter.join();
        worker.ask("question", bounds, cancelled);
    });
}

TEST(BoundedWorker, WhatTheWorkerStartedEndsWithIt) {
    const AdoptsOrphans adopts;
    pid_t grandchild = 0;
    {
        BoundedWorker worker = startedWorker(serving({"grandchild"}));
        const BoundedRun run = ask(worker, "start one");
        ASSERT_EQ(run.end, End::Answered) << run.detail;
        grandchild = std::stoi(run.answer);
    }
    const std::optional<int> status = endOf(grandchild);
    ASSERT_TRUE(status) << "the grandchild outlived the worker";
    EXPECT_TRUE(WIFSIGNALED(*status) && WTERMSIG(*status) == SIGKILL);
    EXPECT_EQ(childLeft(), "");
}

TEST(BoundedWorker, AWorkerThatEndedBetweenQuestionsIsReapedAndNotAsked) {
    BoundedWorker worker = startedWorker(serving({"pid"}));
    const BoundedRun run = ask(worker, "which");
    ASSERT_EQ(run.end, End::Answered) << run.detail;
    ::kill(std::stoi(run.answer), SIGKILL);
    for (int i = 0; i < 1000 && worker.alive(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_FALSE(worker.alive());
    const BoundedRun next = ask(worker, "next");
    EXPECT_STREQ(endName(next.end), "Failed");
    EXPECT_THAT(next.detail, HasSubstr("ended between questions (killed by signal 9)"));
    EXPECT_EQ(childLeft(), "");
}

TEST(BoundedWorker, AStartCancelledBeforehandStartsNothing) {
    const std::string pidFile = testenv::makeScratchDir("bounded") + "/worker.pid";
    const std::atomic<bool> cancelled{true};
    BoundedWorker worker;
    const BoundedRun run = worker.start(standIn({"sleep", pidFile}), smallBounds(), cancelled);
    EXPECT_EQ(run.end, End::Cancelled) << run.detail;
    EXPECT_FALSE(worker.alive());
    EXPECT_FALSE(std::filesystem::exists(pidFile));
    EXPECT_EQ(childLeft(), "");
}

TEST(BoundedWorker, ACancelBetweenQuestionsEndsTheWorker) {
    BoundedWorker worker = startedWorker(serving({}));
    ASSERT_EQ(ask(worker, "first").end, End::Answered);
    const std::atomic<bool> cancelled{true};
    const BoundedRun run = worker.ask("second", smallBounds(), cancelled);
    EXPECT_EQ(run.end, End::Cancelled) << run.detail;
    EXPECT_FALSE(worker.alive());
    EXPECT_EQ(childLeft(), "");
}

TEST(BoundedWorker, ACancelFromAnotherThreadEndsAQuestion) {
    const std::string pidFile = testenv::makeScratchDir("bounded") + "/worker.pid";
    ProcessBounds bounds = smallBounds();
    bounds.wallSeconds = 60; // only the cancel can end it sooner
    BoundedWorker worker = startedWorker(serving({"echo", "sleep", pidFile}), bounds);
    ASSERT_EQ(ask(worker, "first", bounds).end, End::Answered);
    std::atomic<bool> cancelled{false};
    std::thread canceller([&] {
        contentsOnceWritten(pidFile); // the worker has the question
        cancelled = true;
    });
    const BoundedRun run = worker.ask("second", bounds, cancelled);
    canceller.join();
    EXPECT_EQ(run.end, End::Cancelled) << run.detail;
    EXPECT_FALSE(worker.alive());
    EXPECT_EQ(childLeft(), "");
}

} // namespace
