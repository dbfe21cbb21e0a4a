#pragma once
// What kept the last export from making its video: the first reason noted, as the system
// put it, with the file concerned ("Cannot write <path>: No space left on device"); empty
// when it made one or no reason is known. The export's thread writes it; it is read after
// the export has returned.
#include <string>

class AnimRecordingExportProblem {
  public:
    void note(const std::string& problem) {
        if (mText.empty()) mText = problem;
    }
    void clear() { mText.clear(); }
    const std::string& text() const { return mText; }

  private:
    std::string mText;
};
