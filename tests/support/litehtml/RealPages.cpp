/*
 * Runs the page gatherer through the shell, then reads the index.tsv it leaves in the folder: one
 * tab-separated row per page with name, generator, package, byte count and source, each page's
 * file then read whole.
 */
#include "tests/support/litehtml/RealPages.h"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>

namespace testweb {

namespace {

// Wraps text in single quotes for the shell and rewrites each quote as close, escaped quote,
// reopen, so a path with spaces or quotes stays one argument.
std::string quoted(const std::string& text) {
    std::string quoted = "'";
    for (const char c : text)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

std::string contents(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

} // namespace

std::vector<RealPage> gatherRealPages(const std::string& folder, int perSource, bool installOptional) {
    const std::string command = quoted(JIB_REAL_PAGES_GATHER) + (installOptional ? " --install" : "") +
                                " --per-source " + std::to_string(perSource) + " " + quoted(folder) + " 1>&2";
    std::vector<RealPage> pages;
    // The gatherer's status says whether it found enough pages; whatever it found is used.
    (void)std::system(command.c_str());
    // A missing index reads as empty, giving no pages.
    std::istringstream index(contents(folder + "/index.tsv"));
    for (std::string row; std::getline(index, row);) {
        std::istringstream fields(row);
        RealPage page;
        std::string bytes;
        // A row with fewer than five fields is skipped.
        if (!std::getline(fields, page.name, '\t') || !std::getline(fields, page.generator, '\t') ||
            !std::getline(fields, page.package, '\t') || !std::getline(fields, bytes, '\t') ||
            !std::getline(fields, page.source))
            continue;
        page.html = contents(folder + "/" + page.name);
        // A missing or empty page file reads as empty and drops that page.
        if (!page.html.empty()) pages.push_back(std::move(page));
    }
    return pages;
}

} // namespace testweb
