/*
 * Checks the network and file helpers against a local test server. JSON fetches are checked for
 * their headers and error reporting, file saves for replacing a file only with a whole successful
 * body, and the remaining tests cover image decoding, file dates and folder sizes. Each test gets
 * a fresh fixture whose virtual main loop, network scope and server exist before SetUp runs, and
 * every file these tests write goes under the scope's folder. The server keeps each request it
 * receives, so a test can check the headers that went out.
 */
#include "online/net/FileLib.h"
#include "online/net/NSStringNetwork.h"
#include "online/net/NetworkActivityIndicator.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/FileContents.h"
#include "platform/foundation/PropertyValue.h"
#include "tests/support/FileBytes.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/net/TestServers.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/stat.h>

using testnet::Answer;
using testnet::TestServer;

namespace {

using testenv::readFile;

class NetHelpersTest : public ::testing::Test {
  protected:
    // Runs before each test; the JSON test later requires the indicator's counter to be back at
    // zero once all its requests, failed ones included, are done.
    void SetUp() override { NetworkActivityIndicator::init(); }
    // Virtual time, which ModificationDatesAndFolderSizes advances so that plat::now() has moved
    // before a file is touched.
    testenv::VirtualMainLoop loop;
    // Supplies the scratch folder, through folder(), that holds this test's files.
    testnet::NetTestScope scope;
    // Answers each registered path with its scripted reply and records requests in arrival order
    // for received() and count().
    TestServer server;
};

TEST_F(NetHelpersTest, JsonGetGivesTheBodyOfASuccessOnly) {
    // Three scripted answers: a JSON success, a 404 with a text body, and one that closes the
    // connection part way through its body.
    server.answer("/news", Answer::json("{\"news\":[]}"));
    server.answer("/missing", Answer::text("gone", 404));
    server.answer("/cut", Answer::closeMidBody("{\"ne", 100));
    // A port with nothing listening, for which the test expects the cannot-connect error.
    testnet::RefusedPort refused;

    std::optional<plat::NetError> error;
    // A success returns the body as text and leaves the error unset; the credential string goes
    // out after "Basic " exactly as passed.
    EXPECT_EQ(NSStringNetwork::jsonStringWithContentsOfURL(server.url("/news"), "Y3JlZA==", &error),
              "{\"news\":[]}");
    EXPECT_FALSE(error);
    // Requests are kept in order, so index 0 is the /news request just made.
    const auto got = server.received().at(0);
    EXPECT_EQ(got.header("Accept"), "application/json");
    EXPECT_FALSE(got.header("Content-Type"));
    EXPECT_EQ(got.header("Authorization"), "Basic Y3JlZA==");

    // A 404 gives no string; its error carries the status message as the domain with code -1000,
    // and with no credential no Authorization header is sent.
    EXPECT_FALSE(NSStringNetwork::jsonStringWithContentsOfURL(server.url("/missing"), std::nullopt, &error));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->domain, "HTTP status code 404.");
    EXPECT_EQ(error->code, -1000);
    EXPECT_FALSE(server.received().at(1).header("Authorization"));

    // Cleared so each following assertion sees only what that call wrote.
    error.reset();
    EXPECT_FALSE(NSStringNetwork::jsonStringWithContentsOfURL(refused.url("/news"), std::nullopt, &error));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->domain, plat::kURLErrorDomain);
    EXPECT_EQ(error->code, plat::kURLErrorCannotConnectToHost);

    error.reset();
    // A body cut off part way fails with the lost-connection code instead of returning the partial
    // text.
    EXPECT_FALSE(NSStringNetwork::jsonStringWithContentsOfURL(server.url("/cut"), std::nullopt, &error));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code, plat::kURLErrorNetworkConnectionLost);
    // A null error pointer is accepted, and the call still returns nothing.
    EXPECT_FALSE(NSStringNetwork::jsonStringWithContentsOfURL(server.url("/missing"), std::nullopt, nullptr));
    // Every request above, successful or not, has let the activity counter fall back to zero.
    EXPECT_EQ(NetworkActivityIndicator::networkActivityIndicatorCounter(), 0);
}

TEST_F(NetHelpersTest, SaveFileFromURLReplacesTheFileOnlyWithAWholeSuccessfulBody) {
    testnet::RefusedPort refused;
    // 3 << 20 is 3,145,728 bytes, which must be accepted, since the final save of this answer
    // succeeds.
    Answer image = Answer::text(std::string(3 << 20, 'p'));
    image.contentType = "image/png";
    server.answer("/splash.png", image);
    server.answer("/missing.png", Answer::text("<html>not found</html>", 404));
    server.answer("/error.png", Answer::text("<html>oops</html>", 500));
    server.answer("/cut.png", Answer::closeMidBody("PNGPART", 1000));
    Answer huge = image;
    // One byte over plat::kImageBodyLimit, otherwise the same answer as the image, so only its
    // size can make it fail.
    huge.body.assign(plat::kImageBodyLimit + 1, 'h');
    server.answer("/huge.png", huge);
    const std::string path = scope.folder() + "/newsSplashImage";

    // With no URL nothing is fetched and no file is created.
    EXPECT_FALSE(FileLib::saveFileFromURL(std::nullopt, path));
    EXPECT_FALSE(std::filesystem::exists(path));
    // Existing content that every failing save below must leave as it is.
    ASSERT_TRUE(plat::writeFileAtomically(path, "old picture"));
    // A 404, a 500, a cut body, an oversized body and a refused connection; each must return false
    // and keep "old picture".
    for (const std::string& url :
         {server.url("/missing.png"), server.url("/error.png"), server.url("/cut.png"),
          server.url("/huge.png"), refused.url("/splash.png")}) {
        EXPECT_FALSE(FileLib::saveFileFromURL(url, path)) << url;
        EXPECT_EQ(readFile(path), "old picture") << url;
    }
    EXPECT_TRUE(FileLib::saveFileFromURL(server.url("/splash.png"), path));
    EXPECT_EQ(readFile(path), image.body);
    // Counts names starting with a dot in the folder, where a temporary file left beside the
    // target would show up.
    size_t leftovers = 0;
    for (const auto& entry : std::filesystem::directory_iterator(scope.folder()))
        leftovers += entry.path().filename().string().starts_with(".");
    EXPECT_EQ(leftovers, 0u) << "no temporary file stays behind";
}

TEST_F(NetHelpersTest, GetUIImageFromURLDecodesOnlyAnImage) {
    server.answer("/text", Answer::text("not an image"));
    // A successful answer whose body is not an image decodes to nothing.
    EXPECT_FALSE(FileLib::getUIImageFromURL(server.url("/text")));
    // /missing is not registered on this server, and that request gives no image either.
    EXPECT_FALSE(FileLib::getUIImageFromURL(server.url("/missing")));
}

TEST_F(NetHelpersTest, ModificationDatesAndFolderSizes) {
    const std::string missing = scope.folder() + "/missing";
    // A file that does not exist has no date, and touching it fails instead of creating it.
    EXPECT_FALSE(FileLib::getFileModificationDate(missing));
    EXPECT_FALSE(FileLib::touchFile(missing));
    EXPECT_FALSE(std::filesystem::exists(missing));

    const std::string file = scope.folder() + "/Grid.json";
    ASSERT_TRUE(plat::writeFileAtomically(file, "[]"));
    // Dates are seconds held as doubles; the half second of 12345.5 must survive the set and the
    // get.
    EXPECT_TRUE(FileLib::setFileModificationDate(file, 12345.5));
    EXPECT_DOUBLE_EQ(*FileLib::getFileModificationDate(file), 12345.5);
    // Moves virtual time on 600 s so that touchFile has to store the current virtual time, read
    // back through plat::now().
    loop.runFor(600.0);
    EXPECT_TRUE(FileLib::touchFile(file));
    EXPECT_DOUBLE_EQ(*FileLib::getFileModificationDate(file), plat::now());

    const std::string folder = scope.folder() + "/GridCache";
    std::filesystem::create_directories(folder + "/inner");
    ASSERT_TRUE(plat::writeFileAtomically(folder + "/a", std::string(100, 'a')));
    ASSERT_TRUE(plat::writeFileAtomically(folder + "/inner/b", std::string(50, 'b')));
    // The expected size counts the inner directory itself: 100 + 50 bytes of files plus the
    // st_size that stat reports for inner.
    struct stat inner {};
    ASSERT_EQ(::stat((folder + "/inner").c_str(), &inner), 0);
    EXPECT_EQ(FileLib::folderSize(folder), 150u + uint64_t(inner.st_size));
    // A missing folder counts as zero instead of failing.
    EXPECT_EQ(FileLib::folderSize(missing), 0u);
}

} // namespace
