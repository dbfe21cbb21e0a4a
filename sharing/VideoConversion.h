#pragma once
// The sharing screen's conversion: the conversion panel over the view, the take made into
// a video on a thread of its own while the panel shows its progress, a short pause, then
// the flow of the share type, or alert 16 when no video came of it.
//
// Threads: main thread, but for convertAndSaveInBackground, which runs on the conversion's
// thread and touches nothing of the screen (the export reports its progress to the main
// thread itself). That thread keeps the screen alive until it has ended.
#include "recording/ConvertProgressReceiver.h"

class ShareMainView;

class VideoConversion final : public ConvertProgressReceiver {
  public:
    explicit VideoConversion(ShareMainView& screen) : screen_(screen) {}
    VideoConversion(const VideoConversion&) = delete;
    VideoConversion& operator=(const VideoConversion&) = delete;

    // The idle timer off, the panel, the export on its thread; doneConvertingVideo after
    // the export and a pause of ShareMainView::kConvertedPause.
    void convertAndSave();
    // The conversion's thread: the take's export, reporting its progress here. The take
    // makes its video once; a later share of the same take returns at once.
    void convertAndSaveInBackground();
    // The panel's progress bar.
    void updateConvertProgress(float progress) override;
    // The idle timer on; the flow of the share type when the video file is there, else
    // alert 16.
    void doneConvertingVideo();
    // The panel at 0 with its label, over the view.
    void showSavingToPhotos();
    // The panel removed, and the flow of the share type started.
    void hideSavingToPhotos();
    // Alert 16, with what the system said when the export knows it.
    void showVideoConvertFailedMsg();
    // The export runs (or ran) on its thread.
    bool isConverting() const { return converting_; }

  private:
    ShareMainView& screen_;
    bool converting_ = false;
};
