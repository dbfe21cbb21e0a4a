#pragma once
// The rate-this-application question that ends most of the sharing screen's flows (alert
// 12): asked at most once in 16 hours, and never again after "Rate It!" or a third "No
// Thanks". A "Rate It!" that opened no review page is no answer. The answers are kept in
// "properties.plist" in the documents folder.
//
// Threads: main thread.
#include <optional>
#include <string>
#include <string_view>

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
    // The store's review page of this edition, opened outside. True when it was; otherwise
    // an alert says why (the settings missing, named with where to set them, or what kept
    // the page from opening) and the answer is not to be recorded.
    static bool openApplicationReviewPage();
    // Nothing while its settings are missing.
    static std::optional<std::string> applicationReviewPageURL();
    // Whether `name` is the file of the answers, which is replaced whole in Documents
    // ("properties.plist").
    static bool isWrittenInDocuments(std::string_view name);

  private:
    ShareMainView& screen_;
};
