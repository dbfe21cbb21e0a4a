#include "platform/foundation/NotificationCenter.h"

#include <gtest/gtest.h>

#include <any>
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
