#include "animation/MemImageCache.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

plat::ImageRef image(int width, int height) {
    return std::make_shared<const plat::Image>(width, height);
}

// One step on a cache: add an image of the given size under a key, look a key up, or clear.
struct Step {
    enum Kind { Add, Get, ClearAll } kind;
    std::string key;
    int width = 0;
    int height = 0;
};

Step add(std::string key, int width, int height) {
    return {Step::Add, std::move(key), width, height};
}
Step get(std::string key) {
    return {Step::Get, std::move(key)};
}
Step clearAll() {
    return {Step::ClearAll, ""};
}

struct CacheCase {
    const char* label;
    int32_t limit;
    bool useLRU;
    std::vector<Step> steps;
    std::map<std::string, int> expectedWidths; // what is cached afterwards, by key
    int64_t expectedBytes;
};

TEST(MemImageCache, AddingLookingUpAndEvicting) {
    // 10 x 10 images are 400 bytes, 100 x 2 and 20 x 10 are 800, 20 x 20 is 1600.
    const std::vector<CacheCase> cases = {
        {"a duplicate key keeps the stored image and the count",
         1000,
         false,
         {add("k", 10, 10), add("k", 20, 10)},
         {{"k", 10}},
         400},
        {"the oldest goes before the newcomer is stored",
         1000,
         false,
         {add("a", 100, 2), add("b", 100, 2)},
         {{"b", 100}},
         800},
        {"insertion order: a lookup does not save the oldest",
         1200,
         false,
         {add("a", 10, 10), add("b", 10, 10), add("c", 10, 10), get("a"), add("d", 10, 10), add("e", 10, 10)},
         {{"c", 10}, {"d", 10}, {"e", 10}},
         1200},
        {"least recently used: a lookup saves the key",
         1200,
         true,
         {add("a", 10, 10), add("b", 10, 10), add("c", 10, 10), get("a"), add("d", 10, 10), add("e", 10, 10)},
         {{"a", 10}, {"d", 10}, {"e", 10}},
         1200},
        {"an image kept as long as the newer ones fit with it",
         1200,
         false,
         {add("a", 10, 10), add("b", 10, 10), add("c", 10, 10)},
         {{"a", 10}, {"b", 10}, {"c", 10}},
         1200},
        {"an image bigger than the limit empties the cache and is stored",
         1000,
         false,
         {add("a", 10, 10), add("b", 10, 10), add("big", 20, 20)},
         {{"big", 20}},
         1600},
        {"the oversized image goes with the next insertion",
         1000,
         false,
         {add("big", 20, 20), add("c", 10, 10)},
         {{"c", 10}},
         400},
        {"after clearAll the whole limit is free again",
         1200,
         false,
         {add("a", 10, 10), add("b", 10, 10), add("c", 10, 10), clearAll(), add("d", 10, 10),
          add("e", 10, 10), add("f", 10, 10)},
         {{"d", 10}, {"e", 10}, {"f", 10}},
         1200},
        {"clearAll on a cache holding an oversized image",
         1000,
         false,
         {add("big", 20, 20), clearAll(), add("a", 10, 10), add("b", 10, 10)},
         {{"a", 10}, {"b", 10}},
         800},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        MemImageCache cache(c.limit);
        cache.setUseLRU(c.useLRU);
        for (const auto& step : c.steps) {
            switch (step.kind) {
            case Step::Add:
                cache.addImage(image(step.width, step.height), step.key);
                break;
            case Step::Get:
                EXPECT_TRUE(cache.getImage(step.key)) << step.key;
                break;
            case Step::ClearAll:
                cache.clearAll();
                break;
            }
        }
        EXPECT_EQ(cache.currentBytes(), c.expectedBytes);
        EXPECT_EQ(cache.count(), c.expectedWidths.size());
        for (const auto& [key, width] : c.expectedWidths) {
            plat::ImageRef found = cache.getImage(key);
            ASSERT_TRUE(found) << key;
            EXPECT_EQ(found->width(), width) << key;
        }
    }
}

TEST(MemImageCache, KeepsTheSameImageObjectAndIgnoresNoImage) {
    MemImageCache cache(10000);
    plat::ImageRef first = image(10, 10);
    cache.addImage(first, "k");
    cache.addImage(image(10, 10), "k");
    cache.addImage(nullptr, "none");
    EXPECT_EQ(cache.getImage("k"), first);
    EXPECT_FALSE(cache.getImage("none"));
    EXPECT_EQ(cache.count(), 1u);
}

TEST(MemImageCache, ByteEstimateAndMemoryBarrier) {
    EXPECT_EQ(MemImageCache::getImageMemBytes(plat::Image(100, 2)), 800);
    EXPECT_EQ(MemImageCache::getImageMemBytes(plat::Image(0, 50)), 0);

    MemImageCache cache(2000);
    cache.addImage(image(10, 10), "a");
    cache.addImage(image(10, 20), "b");
    cache.ensureMemoryCapacity(1000); // 1200 held: the oldest must go to fit 1000 more
    EXPECT_FALSE(cache.getImage("a"));
    EXPECT_EQ(cache.currentBytes(), 800);

    cache.addImage(image(10, 10), "c");
    cache.removeLastObjectAndSetMemoryBarrier(); // drops b, the oldest
    EXPECT_FALSE(cache.getImage("b"));
    EXPECT_EQ(cache.maxBytesLimit(), 400);
    cache.addImage(image(10, 10), "d");
    EXPECT_FALSE(cache.getImage("c"));
    EXPECT_TRUE(cache.getImage("d"));
}

} // namespace
