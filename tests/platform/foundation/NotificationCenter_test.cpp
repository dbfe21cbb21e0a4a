#include "platform/foundation/NotificationCenter.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <any>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

using plat::Notification;
using plat::NotificationCenter;

TEST(NotificationCenterTest, DeliversByNameAndSenderUntilTheTokenIsDropped) {
    NotificationCenter center;
    const int senderA = 0, senderB = 0;
    std::vector<std::string> seen;
    auto any = center.addObserver("started", [&](const Notification& n) {
        seen.push_back("any:" + std::to_string(std::any_cast<double>(n.object)).substr(0, 3));
    });
    auto onlyA = center.addObserver(
        "started", [&](const Notification&) { seen.push_back("A"); }, &senderA);

    center.post("started", &senderA, 1.5);
    center.post("started", &senderB, 2.5);
    center.post("stopped", &senderA);
    onlyA.reset();
    center.post("started", &senderA, 3.5);
    any.reset();
    center.post("started", &senderA, 4.5);

    EXPECT_EQ(seen, (std::vector<std::string>{"any:1.5", "A", "any:2.5", "any:3.5"}));
    EXPECT_EQ(center.observerCount(), 0u);
}

TEST(NotificationCenterTest, AHandlerMayRemoveItselfAndPostAgain) {
    NotificationCenter center;
    int calls = 0;
    NotificationCenter::Token self;
    self = center.addObserver("ping", [&](const Notification&) {
        ++calls;
        self.reset();
        center.post("ping");
    });
    center.post("ping");
    EXPECT_EQ(calls, 1);
}

// An observer that outlives main, as a view an animation still holds when the program ends
// does, leaves the default center after everything made after it is gone: the center is
// still there (it was destroyed first, and the observer's removal wrote into freed memory).
TEST(NotificationCenterTest, AnObserverLeftAtTheProgramsEndLeavesACenterStillThere) {
    const pid_t child = fork();
    if (child == 0) {
        // Made before the center, so ended after it at exit.
        static std::unique_ptr<plat::NotificationCenter::Token> held(new plat::NotificationCenter::Token);
        *held =
            plat::NotificationCenter::defaultCenter().addObserver("late", [](const plat::Notification&) {});
        std::exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
}
