// What pictures from outside cost in memory. The grid of a feed of 200 applications whose
// icons are 4000x4000-pixel PNGs of 2.2 KB each (64 MB of pixels at full size), read from
// the grid's cache into 200 cells as the grid screen fills them; beside it one such icon
// decoded whole with its round copy, as the cells kept icons before they were decoded to
// their size; and the icon, the house banner and the news picture decoded into their views
// from that PNG and from a 4000x4000 JPEG. Each row gives the peak memory while it runs
// and what stays held afterwards (resident sizes, the peak reset first).
// Target: what the grid holds grows with its cells, not with the pictures (a phone cell
// shows 57x57 pixels), and no decode's peak grows with the picture.
#include "MemoryWatch.h"
#include "online/grid/AppsGridItemView.h"
#include "online/grid/AppsGridNews.h"
#include "online/grid/URLCacheFolder.h"
#include "platform/foundation/Paths.h"
#include "platform/graphics/ImageCodec.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr int kFeedItems = 200;
constexpr int kSide = 4000;

std::string readAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A Documents folder holding a grid feed of 200 applications and, in the grid's cache, the
// same 4000x4000 PNG as each one's icon; the icons' addresses are never asked for.
struct Fixture {
    fs::path dir = fs::temp_directory_path() / ("jibberloo-images-bench-" + std::to_string(getpid()));
    std::string png, jpeg;

    Fixture() {
        fs::create_directories(dir / "Documents");
        const std::string size = std::to_string(kSide) + "x" + std::to_string(kSide);
        make("convert -size " + size + " xc:'#3050c0' -define png:bit-depth=1 -define png:color-type=3 '" +
             (dir / "huge.png").string() + "'");
        make("convert -size " + size + " xc:'#3050c0' -quality 90 '" + (dir / "huge.jpg").string() + "'");
        png = readAll(dir / "huge.png");
        jpeg = readAll(dir / "huge.jpg");

        plat::Paths::setDocumentsDirectory((dir / "Documents").string());
        plat::Paths::setBundleDirectory(JIB_TEST_BUNDLE_DIR);
        const std::string cache = AppsGridNews::imageCacheFilePath();
        URLCacheFolder::ensureFolder(cache);
        std::string feed = R"({"friendsList": [)";
        for (int i = 0; i < kFeedItems; ++i) {
            const std::string icon = "http://127.0.0.1:9/icons/" + std::to_string(i) + ".png";
            URLCacheFolder::write(cache, icon, png);
            feed += std::string(i ? "," : "") + R"({"friendId": "app)" + std::to_string(i) +
                    R"(", "position": )" + std::to_string(i) + R"(, "title": "App )" + std::to_string(i) +
                    R"(", "iconUrl": ")" + icon + R"("})";
        }
        std::ofstream(AppsGridNews::dataFilePath()) << feed << "]}";
    }
    ~Fixture() { fs::remove_all(dir); }

    static void make(const std::string& command) {
        if (std::system((command + " 2>/dev/null").c_str()) != 0)
            std::fprintf(stderr, "online_images_bench: failed: %s\n", command.c_str());
    }
};

Fixture& fixture() {
    static Fixture f;
    return f;
}

// The grid screen's 200 cells, each filled with its application as the table fills a row:
// the icon read from the cache, decoded to the cell and kept with its round copy.
void BM_GridOf200HugeIcons(benchmark::State& state) {
    Fixture& f = fixture();
    (void)f;
    bench_support::MemoryWatch memory;
    size_t shown = 0;
    for (auto _ : state) {
        state.PauseTiming();
        memory.start();
        state.ResumeTiming();
        AppsGridNews::Items items = AppsGridNews::sharedAppsGridNews().getGridItems(false);
        std::vector<std::shared_ptr<AppsGridItemView>> cells;
        for (const std::shared_ptr<AppsGridItem>& item : items) {
            cells.push_back(AppsGridItemView::initWithFrame(plat::Rect(0, 0, 107, 96)));
            cells.back()->setGridItem(item);
        }
        state.PauseTiming();
        memory.stop();
        shown = 0;
        for (const auto& cell : cells)
            shown += cell->iconButton().currentImage() != nullptr;
        cells.clear();
        items.clear();
        state.ResumeTiming();
    }
    if (shown != size_t(kFeedItems)) state.SkipWithError("not every cell shows its icon");
    memory.report(state);
    state.counters["per_icon_KiB"] = memory.held * 1024.0 / kFeedItems;
    state.SetLabel("200 cells of 57x57, cell-sized icons");
}
BENCHMARK(BM_GridOf200HugeIcons)->Unit(benchmark::kMillisecond)->Iterations(1);

// One such icon as the cells kept it before: decoded whole, with a whole round copy.
void BM_OneHugeIconKeptWhole(benchmark::State& state) {
    const Fixture& f = fixture();
    bench_support::MemoryWatch memory;
    for (auto _ : state) {
        state.PauseTiming();
        memory.start();
        state.ResumeTiming();
        const plat::ImageRef icon = plat::decodeImageData(f.png.data(), f.png.size(), "icon");
        const plat::ImageRef rounded = roundedCornerImage(icon, 10.0 * kSide / 57);
        state.PauseTiming();
        memory.stop();
        state.ResumeTiming();
    }
    memory.report(state);
    state.SetLabel("1 icon of 4000x4000, the old way");
}
BENCHMARK(BM_OneHugeIconKeptWhole)->Unit(benchmark::kMillisecond)->Iterations(2);

// The 4000x4000 picture decoded into its view: a phone grid cell, the phone's house banner
// (its top-left corner) and the phone's news picture button.
void BM_HugePictureInItsView(benchmark::State& state) {
    const Fixture& f = fixture();
    struct View {
        const char* label;
        bool jpeg;
        plat::ImageBox box;
    };
    static const View views[] = {
        {"PNG into a 107x57 icon cell", false, {107, 57}},
        {"JPEG into a 107x57 icon cell", true, {107, 57}},
        {"PNG into a 320x50 banner", false, {320, 50, plat::ImageFit::CropTopLeft}},
        {"JPEG into a 320x50 banner", true, {320, 50, plat::ImageFit::CropTopLeft}},
        {"PNG into a 280x140 news picture", false, {280, 140}},
        {"JPEG into a 280x140 news picture", true, {280, 140}},
    };
    const View& view = views[state.range(0)];
    const std::string& bytes = view.jpeg ? f.jpeg : f.png;
    bench_support::MemoryWatch memory;
    for (auto _ : state) {
        state.PauseTiming();
        memory.start();
        state.ResumeTiming();
        const plat::ImageRef image = plat::decodeImageData(bytes.data(), bytes.size(), view.label, view.box);
        benchmark::DoNotOptimize(image->pixels());
        state.PauseTiming();
        memory.stop();
        state.ResumeTiming();
    }
    memory.report(state);
    state.SetLabel(view.label);
}
BENCHMARK(BM_HugePictureInItsView)->DenseRange(0, 5)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
BENCHMARK_MAIN();
