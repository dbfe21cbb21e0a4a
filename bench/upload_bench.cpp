// Uploading a 5 MB video to the video site's upload address on a loopback HTTPS peer, side
// by side: our upload (the file read, the entry built and sent through YouTubeService and
// the net layer, the answer read) and the curl command line sending a body of the same
// size with the same headers to the same peer. Target: ours at most 1.1x curl's time.
#include "platform/foundation/FileContents.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Settings.h"
#include "platform/net/URLConnection.h"
#include "platform/services/YouTubeService.h"
#include "tests/support/net/TestServers.h"

#include <benchmark/benchmark.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <unistd.h>

namespace {

// 5 << 20 is 5 × 1,048,576 = 5,242,880 bytes. Both benchmarks report this size as the bytes
// processed per iteration, not the larger multipart body.
constexpr size_t kVideoBytes = 5 << 20;
// The peer answers this path, and curl posts to it too, so both sides get the same canned 201
// answer.
constexpr char kFeedPath[] = "/feeds/api/users/default/uploads";
const std::string kDeveloperKey = std::string(90, 'k') + "-_0Zy9a8";

// The peer, the video file, the settings and the virtual main loop, made once.
struct UploadRig {
    // The process id in the folder name keeps two runs at once from writing or removing each
    // other's files.
    std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("jibberloo-upload-bench-" + std::to_string(::getpid()));
    testnet::TestServer peer{testnet::TestServer::Scheme::Https};
    plat::RunLoop loop{plat::RunLoop::Mode::Virtual};
    std::unique_ptr<plat::Settings> settings;
    std::string videoPath, curlBodyPath;

    UploadRig() {
        std::filesystem::create_directories(folder);
        // The virtual loop becomes the main loop before any service is made, and the destructor
        // uninstalls it again before the folder goes.
        plat::RunLoop::installMain(&loop);
        plat::URLConnection::setCertificateAuthorityFile(testnet::certificateAuthorityFile());
        peer.forgetBodies();
        // A 201 Atom entry with a self link, so the service has a created entry to hand its
        // callback; without one the iteration counts as failed.
        testnet::Answer created = testnet::Answer::text(
            "<?xml version='1.0' encoding='UTF-8'?><entry xmlns='http://www.w3.org/2005/Atom'>"
            "<link rel='self' type='application/atom+xml' href='https://127.0.0.1/entry/1'/></entry>",
            201);
        created.contentType = "application/atom+xml";
        peer.answer(kFeedPath, created);
        const std::string settingsPath = (folder / "settings.json").string();
        std::ofstream(settingsPath) << R"({"youtube": {"upload_host": "127.0.0.1:)" << peer.port()
                                    << R"("}})";
        settings = std::make_unique<plat::Settings>(settingsPath);

        // Each byte is computed from its index, so the file is the same on every run.
        std::string video(kVideoBytes, '\0');
        for (size_t i = 0; i < video.size(); ++i)
            video[i] = char((i * 2654435761u) >> 13);
        videoPath = (folder / "AR_Video.mp4").string();
        std::ofstream(videoPath, std::ios::binary) << video;
        // What curl sends: the same multipart frame around the same bytes.
        const std::string boundary = "END_OF_PART_0";
        curlBodyPath = (folder / "body.bin").string();
        // Multipart frame with the boundary named in curl's Content-Type header: a 600-byte first
        // part under the Atom type, then the video bytes as the second part.
        std::ofstream(curlBodyPath, std::ios::binary)
            << "--" << boundary << "\r\nContent-Type: application/atom+xml; charset=UTF-8\r\n\r\n"
            << std::string(600, 'x') << "\r\n--" << boundary
            << "\r\nContent-Type: video/mp4\r\nContent-Transfer-Encoding: binary\r\n\r\n"
            << video << "\r\n--" << boundary << "--\r\n";
    }
    ~UploadRig() {
        plat::RunLoop::installMain(nullptr);
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
};

// A function-local static, built on the first call by whichever benchmark runs first, then shared
// by both and destroyed at exit.
UploadRig& rig() {
    static UploadRig made;
    return made;
}

void BM_UploadThroughTheVideoService(benchmark::State& state) {
    UploadRig& r = rig();
    plat::YouTubeService service(*r.settings);
    service.setDeveloperKey(kDeveloperKey);
    for (auto _ : state) {
        plat::YouTubeUploadEntry entry;
        entry.mediaGroup.title = "Jibberloo";
        entry.mediaGroup.category = "Film";
        // The file read sits inside the timed loop, with a 64 MiB cap; if the read gives nothing,
        // value_or leaves the data empty.
        entry.data = plat::contentsOfFile(r.videoPath, 64u << 20).value_or("");
        entry.mimeType = "video/mp4";
        entry.slug = "AR_Video.mp4";
        bool done = false, failed = false;
        // The callback marks the run done and counts it failed when no created entry comes back.
        service.fetchEntryByInsertingEntry(
            entry, service.uploadURLForUser("default"),
            [&](plat::YouTubeServiceTicket&, const plat::YouTubeEntry* created, const plat::YouTubeError*) {
                done = true;
                failed = created == nullptr;
            });
        // Drives the main loop in one-second steps of its clock until the callback has run.
        while (!done)
            r.loop.runUntil(r.loop.now() + 1.0);
        if (failed) state.SkipWithError("the upload failed");
    }
    // With 3 iterations this reports 15,728,640 bytes.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kVideoBytes));
}
BENCHMARK(BM_UploadThroughTheVideoService)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_UploadWithTheCurlCommandLine(benchmark::State& state) {
    UploadRig& r = rig();
    // -o /dev/null drops the answer body and -w prints only the status code; the empty Expect
    // header keeps curl from waiting for a 100 Continue.
    const std::string command =
        "curl -sS -o /dev/null -w '%{http_code}' --cacert '" + testnet::certificateAuthorityFile() +
        "' -H 'GData-Version: 2' -H 'X-GData-Key: key=" + kDeveloperKey +
        "' -H 'Slug: AR_Video.mp4' -H 'MIME-Version: 1.0'"
        " -H 'Content-Type: multipart/related; boundary=\"END_OF_PART_0\"' -H 'Expect:'"
        " --data-binary '@" +
        r.curlBodyPath + "' https://127.0.0.1:" + std::to_string(r.peer.port()) + kFeedPath;
    for (auto _ : state) {
        FILE* pipe = ::popen(command.c_str(), "r");
        char status[8] = {};
        // At most 7 bytes are read, leaving the buffer's last byte zero.
        const size_t got = pipe ? std::fread(status, 1, sizeof status - 1, pipe) : 0;
        // A failed popen, a nonzero exit or any status other than exactly "201" marks the run as
        // failed.
        if (!pipe || ::pclose(pipe) != 0 || std::string(status, got) != "201")
            state.SkipWithError("curl failed");
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kVideoBytes));
}
BENCHMARK(BM_UploadWithTheCurlCommandLine)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    // Ignoring SIGPIPE makes such writes return an error instead of ending the process.
    std::signal(SIGPIPE, SIG_IGN); // the peer writes to clients that may have gone
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
