// jib_resgen: draws and synthesises the application bundle.
//   jib_resgen BUNDLE_DIR                                  write the bundle
//   jib_resgen --contact-sheet BUNDLE_DIR phone|tablet OUT.png   one sheet of all frames
#include "Bundle.h"
#include "ContactSheet.h"

#include <chrono>
#include <cstdio>
#include <exception>
#include <string>

int main(int argc, char** argv) {
    try {
        if (argc == 5 && std::string(argv[1]) == "--contact-sheet") {
            std::string device = argv[3];
            if (device != "phone" && device != "tablet")
                throw std::runtime_error("device must be phone or tablet");
            resgen::writeContactSheet(argv[2], device, argv[4]);
            return 0;
        }
        if (argc != 2 || argv[1][0] == '-') {
            std::fprintf(stderr,
                         "usage: %s BUNDLE_DIR\n       %s --contact-sheet BUNDLE_DIR phone|tablet OUT.png\n",
                         argv[0], argv[0]);
            return 2;
        }
        auto start = std::chrono::steady_clock::now();
        int files = resgen::generateBundle(argv[1]);
        double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        std::printf("jib_resgen: %d files in %.1f s\n", files, seconds);
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "jib_resgen: %s\n", e.what());
        return 1;
    }
}
