#pragma once
// The rate-this-application question that ends most of the sharing screen's flows (alert
// 12): asked at most once in 16 hours, and never again after "Rate It!" or a third "No
// Thanks". The answers are kept in "properties.plist" in the documents folder.
//
// Threads: main thread.
#include <optional>
#include <string>

class ShareMainView;

class RateQuestion {
  public:
    explicit RateQuestion(ShareMainView& screen) : screen_(screen) {}
    RateQuestion(const RateQuestion&) = delete;
    RateQuestion& operator=(const RateQuestion&) = delete;

    // The question ("No Thanks" or "Rate It!"), answered to the screen.
    void showUserApplicationRateDialog();
    // Records an answer.
    static void userWasAskedToRateApplication(bool rated);
    // Whether the question is not to be asked now.
    static bool hasUserRatedApplication();
    // The store's review page of this edition, opened outside; nothing while its settings
    // are missing.
    static void openApplicationReviewPage();
    static std::optional<std::string> applicationReviewPageURL();

  private:
    ShareMainView& screen_;
};
