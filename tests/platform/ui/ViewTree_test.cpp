#include "platform/ui/ViewTree.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

using namespace plat;

namespace {

TEST(ViewTree, WalkGivesRootFramesOpacityAndClipsBackToFront) {
    auto root = std::make_shared<View>(Rect(0, 0, 320, 480));
    auto panel = std::make_shared<View>(Rect(10, 20, 100, 100));
    panel->setAlpha(0.5);
    panel->setClipsToBounds(true);
    auto inner = std::make_shared<View>(Rect(50, 50, 100, 100)); // hangs out of the panel
    inner->setAlpha(0.5);
    auto hidden = std::make_shared<View>(Rect(0, 0, 10, 10));
    hidden->setHidden(true);
    hidden->addSubview(std::make_shared<View>(Rect(0, 0, 5, 5)));
    auto last = std::make_shared<View>(Rect(300, 0, 20, 20));
    panel->addSubview(inner);
    root->addSubview(panel);
    root->addSubview(hidden);
    root->addSubview(last);

    std::vector<const View*> order;
    std::map<const View*, ViewDrawState> states;
    walkVisibleViews(*root, [&](const View& v, const ViewDrawState& s) {
        order.push_back(&v);
        states[&v] = s;
    });
    EXPECT_EQ(order, (std::vector<const View*>{root.get(), panel.get(), inner.get(), last.get()}));
    EXPECT_EQ(states[inner.get()].frame, Rect(60, 70, 100, 100));
    EXPECT_DOUBLE_EQ(states[inner.get()].alpha, 0.25);
    ASSERT_TRUE(states[inner.get()].clip);
    EXPECT_EQ(*states[inner.get()].clip, Rect(10, 20, 100, 100));
    EXPECT_FALSE(states[panel.get()].clip); // a view's own clipping applies to its subviews
    EXPECT_EQ(states[inner.get()].depth, 2);
}

TEST(ViewTree, ContentModesPlaceTheImage) {
    const Rect bounds(0, 0, 100, 50);
    const Size image{200, 200};
    EXPECT_EQ(contentRect(ContentMode::ScaleToFill, bounds, image), bounds);
    EXPECT_EQ(contentRect(ContentMode::AspectFit, bounds, image), Rect(25, 0, 50, 50));
    EXPECT_EQ(contentRect(ContentMode::AspectFill, bounds, image), Rect(0, -25, 100, 100));
    EXPECT_EQ(contentRect(ContentMode::Center, bounds, image), Rect(-50, -75, 200, 200));
    EXPECT_EQ(contentRect(ContentMode::BottomRight, bounds, Size{10, 10}), Rect(90, 40, 10, 10));
}

TEST(ViewTree, RevisionMovesWithEveryVisibleChange) {
    auto root = std::make_shared<View>(Rect(0, 0, 10, 10));
    auto child = std::make_shared<View>();
    uint64_t seen = View::modelRevision();
    auto changedSinceLastLook = [&] {
        const bool moved = View::modelRevision() != seen;
        seen = View::modelRevision();
        return moved;
    };
    root->addSubview(child);
    EXPECT_TRUE(changedSinceLastLook());
    child->setBackgroundColor(Color::red());
    EXPECT_TRUE(changedSinceLastLook());
    child->setBackgroundColor(Color::red());
    EXPECT_FALSE(changedSinceLastLook());
    root->bringSubviewToFront(child.get());
    EXPECT_FALSE(changedSinceLastLook()); // already in front
    child->removeFromSuperview();
    EXPECT_TRUE(changedSinceLastLook());
}

} // namespace
