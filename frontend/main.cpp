// The jibberloo program: parses its options, then lays out the platform (folders,
// device kind) and starts the application.
#include "frontend/CommandLine.h"
#include "frontend/ErrorReport.h"
#include "frontend/QuotedText.h"
#include "frontend/Startup.h"

#include <cstdio>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    const std::string program = argc > 0 ? argv[0] : "jibberloo";
    const auto parsed = frontend::parseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
    if (!parsed.error.empty()) {
        frontend::reportError(parsed.error);
        frontend::reportError("try " + frontend::quotedText(program) + " --help");
        return 2;
    }
    if (parsed.options.help) {
        std::fputs(frontend::helpText(program).c_str(), stdout);
        return 0;
    }
    return frontend::startApplication(parsed.options);
}
