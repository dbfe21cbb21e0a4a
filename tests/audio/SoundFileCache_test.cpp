// Sound files decoded once and shared: a sound played again reads the same decoded file,
// a file changed on disk is decoded anew, the kept files stay within their bound, and a
// sound still playing keeps its decoded file when another sound of the same file goes or
// the cache is emptied (a removed character, a memory warning).
#include "audio/AQPlayer.h"
#include "audio/AQPlayerFile.h"
#include "audio/AQRecorder.h"
#include "audio/SoundFileCache.h"
#include "tests/audio/PlayerTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using playertest::Samples;

namespace {

TEST(SoundFileCacheTest, ASoundPlayedAgainIsNotDecodedAgainUnlessItsFileChanged) {
    playertest::SpeakerRig rig;
    SoundFileCache::shared().clear();
    const std::string path = rig.wav("laugh", playertest::noise(5000));
    const auto first = AQPlayerFile::initWithPath(path);
    const auto again = AQPlayerFile::initWithPath(path);
    ASSERT_TRUE(first->audioFile());
    EXPECT_EQ(again->audioFile(), first->audioFile());

    // Rewritten with other sound: decoded anew, and that is what plays.
    const Samples changed = playertest::constant(1500, 3000);
    ASSERT_EQ(rig.wav("laugh", changed), path);
    const auto fresh = AQPlayerFile::initWithPath(path);
    EXPECT_NE(fresh->audioFile(), first->audioFile());
    AQPlayer player;
    player.SetDataFormat(AQRecorder::GetRecordingAudioFormat());
    player.AddFile(fresh);
    rig.runFor(1.0);
    EXPECT_EQ(playertest::takeAudio(), changed);
}

TEST(SoundFileCacheTest, KeptFilesStayWithinTheirBound) {
    playertest::SpeakerRig rig;
    SoundFileCache& cache = SoundFileCache::shared();
    cache.clear();
    // Too large to keep: each caller gets a file of its own.
    const size_t largeSamples = SoundFileCache::kLargestKeptBytes / 2 + 100;
    const std::string large = rig.wav("large", playertest::noise(largeSamples));
    std::shared_ptr<const plat::AudioFile> a, b;
    ASSERT_EQ(cache.open(large, a), 0);
    ASSERT_EQ(cache.open(large, b), 0);
    EXPECT_NE(a, b);
    EXPECT_EQ(cache.keptBytes(), 0u);

    // Many files: the oldest go, the newest stays.
    const size_t samples = SoundFileCache::kLargestKeptBytes / 2 - 100;
    const size_t files = SoundFileCache::kKeptBytes / (samples * 2) + 3;
    std::shared_ptr<const plat::AudioFile> newest;
    for (size_t i = 0; i < files; ++i) {
        ASSERT_EQ(
            cache.open(rig.wav("sound" + std::to_string(i), playertest::constant(100, samples)), newest), 0);
        EXPECT_LE(cache.keptBytes(), SoundFileCache::kKeptBytes);
    }
    EXPECT_GT(cache.keptBytes(), SoundFileCache::kKeptBytes - 2 * samples * 2);
    std::shared_ptr<const plat::AudioFile> reopened;
    ASSERT_EQ(cache.open(rig.dir + "/sound" + std::to_string(files - 1) + ".wav", reopened), 0);
    EXPECT_EQ(reopened, newest);
    ASSERT_EQ(cache.open(rig.dir + "/sound0.wav", reopened), 0);
    EXPECT_NE(reopened, nullptr);

    // A file that cannot be read is reported as before and not kept.
    std::shared_ptr<const plat::AudioFile> missing;
    EXPECT_EQ(cache.open(rig.dir + "/missing.wav", missing), -43);
    EXPECT_FALSE(missing);
    cache.clear();
    EXPECT_EQ(cache.keptBytes(), 0u);
}

TEST(SoundFileCacheTest, APlayingSoundKeepsItsDecodedFileWhenAnotherOfItGoesAndTheCacheEmpties) {
    playertest::SpeakerRig rig;
    SoundFileCache::shared().clear();
    const Samples laugh = playertest::noise(11025);
    const std::string path = rig.wav("laugh", laugh);
    AQPlayer player;
    player.SetDataFormat(AQRecorder::GetRecordingAudioFormat());
    // Two characters laugh the same laugh; the second is removed at once.
    auto staying = AQPlayerFile::initWithPath(path);
    auto removed = AQPlayerFile::initWithPath(path);
    player.AddFile(staying);
    player.AddFile(removed);
    player.RemoveFile(removed);
    removed.reset();
    rig.runFor(0.3);
    SoundFileCache::shared().clear(); // a memory warning while it plays
    rig.runFor(1.5);

    EXPECT_TRUE(staying->isDone());
    EXPECT_EQ(player.MixedFileCount(), 0u);
    EXPECT_EQ(playertest::takeAudio(), laugh);
    EXPECT_TRUE(playertest::heardExactly(laugh, rig.speaker()));
}

} // namespace
