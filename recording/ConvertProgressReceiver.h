#pragma once
// Receives the video export's progress, 0 to 1, on the main thread.
class ConvertProgressReceiver {
  public:
    virtual ~ConvertProgressReceiver() = default;
    virtual void updateConvertProgress(float progress) = 0;
};
