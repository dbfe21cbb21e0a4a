#include "platform/ui/backends/litehtml/LitehtmlPages.h"
#include "platform/ui/backends/sdl_ttf/SdlTtfText.h"
#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <iostream>
int main(int argc, char** argv) {
    auto engine = plat::litehtml_pages::makeWebPageEngine(plat::sdl_ttf::makeTextRasterizer());
    std::ifstream in(argv[1]); std::stringstream ss; ss << in.rdbuf(); std::string html = ss.str();
    auto t0 = std::chrono::steady_clock::now();
    try {
        auto page = engine->createPage(html, "http://127.0.0.1/");
        auto t1 = std::chrono::steady_clock::now();
        page->layout(320, 480);
        auto t2 = std::chrono::steady_clock::now();
        printf("shown create=%.1fms layout=%.1fms\n", std::chrono::duration<double, std::milli>(t1 - t0).count(), std::chrono::duration<double, std::milli>(t2 - t1).count());
    } catch (const std::exception& e) {
        auto t1 = std::chrono::steady_clock::now();
        printf("refused %.1fms: %s\n", std::chrono::duration<double, std::milli>(t1 - t0).count(), e.what());
    }
}
