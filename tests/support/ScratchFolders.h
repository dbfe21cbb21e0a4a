#pragma once
// The scratch folders of a test program, below the temporary directory in a folder of
// the process's own: made by testenv::makeScratchDir, removed when their test passes, kept
// and named in the output when it fails.
#include <filesystem>

namespace testenv {

// "<temporary directory>/jibberloo-<process id>".
std::filesystem::path scratchRoot();
// Removes `dir` when the running test passes.
void keepForTest(const std::filesystem::path& dir);
// Watches every test of the program from now on (see TestMain.cpp).
void watchScratchFolders();

} // namespace testenv
