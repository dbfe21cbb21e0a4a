#pragma once
// The news client: at launch, at most once every three days, asks the maker's web service
// for a news item in the user's language on a thread of its own. A newer item announcing an
// application that is not installed is kept, with its picture, as the pending item, which
// the main screen shows once as a dialog. One for the whole run.
//
// Files in Documents: "<language>.news.plist" (the last item accepted, or the text "{}" after
// an empty answer; its modification time is the three-day clock, which a file that does not
// read as one of those does not hold), "<language>.newsSplash.plist"
// (the pending item) and "newsSplashImage" (its picture). The service's base address is the
// setting "service.base_url": without it no check is ever made and no pending item shows.
//
// The delegate is read on the main thread only: the news thread posts what it has to say
// there (QuorvelNewsUpdate included) and hands a new item over with postAndWait.
// This object keeps the dialog's state and content and puts the dialog on screen over the
// presenting controller: its view added on top on a phone, a form sheet flipping in 1.0 s
// later on a tablet; QuorvelNewsView draws it.
#include "platform/foundation/PropertyValue.h"
#include "platform/graphics/Image.h"
#include "platform/ui/Orientation.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

namespace plat {
class RunLoop;
class ViewController;
} // namespace plat
class AsyncHttpRequest;
class QuorvelNewsView;

class QuorvelNewsDelegate {
  public:
    virtual ~QuorvelNewsDelegate() = default;
    // A new pending item arrived within 10 s of the check and no dialog was shown in this run.
    virtual void QuorvelNewsNewSplashScreenReady() = 0;
    // The dialog was closed.
    virtual void QuorvelNewsDidClose() = 0;
    // The parsed answer of every non-empty reply; nothing when it was not JSON.
    virtual void QuorvelNewsUpdate(const std::optional<plat::PropertyValue>& news) = 0;
};

// What the dialog shows.
struct QuorvelNewsDialogContent {
    std::optional<std::string> title;
    std::optional<std::string> description;
    std::string closeButtonText;
    std::string okButtonText;
    plat::ImageRef picture; // none: the picture button is hidden
};

class QuorvelNews {
  public:
    static constexpr double kCheckInterval = 259200.0; // three days
    static constexpr double kSplashReadyWindow = 10.0;
    static constexpr double kMinimumDisplayTime = 0.5;
    static constexpr double kTabletPresentationDelay = 1.0;

    static QuorvelNews& sharedNews();
    // Forgets the shared one (tests: a new run), after a check under way has ended.
    static void resetSharedNews();
    ~QuorvelNews();
    QuorvelNews(const QuorvelNews&) = delete;
    QuorvelNews& operator=(const QuorvelNews&) = delete;

    // Main thread. Stores the delegate and starts a check when one is due.
    void checkForNewsIfNeeded(QuorvelNewsDelegate* delegate);
    void setDelegate(QuorvelNewsDelegate* delegate) { delegate_ = delegate; }
    QuorvelNewsDelegate* delegate() const { return delegate_; }

    // A pending item may be shown now (never without the service's setting); it is then held
    // in newsDictionary().
    bool hasPendingNewsToShow();
    // Takes the held item on display over `parent` (none: the dialog is not put on screen).
    void showPendingNews(std::shared_ptr<plat::ViewController> parent);
    // The close control; ignored in the first half second of display.
    void closeDialog();
    // The open control: opens the item's link, then closes.
    void openNewsUrl();
    // Tablet: portrait either way up; phone: portrait.
    bool shouldAutorotateToInterfaceOrientation(plat::InterfaceOrientation orientation) const;

    // The same fetch as the check's, on the main run loop through asynchronous requests,
    // with no three-day rule: the answer is taken as the check takes it, and a new item's
    // picture is then fetched the same way. A new item becomes pending (splash and picture
    // files) without a word to the delegate. False when no request could be sent (no
    // service address).
    bool getNewsFromServer();

    static std::string getNewsLastTimeUpdatedStr();
    static std::int64_t getTimestampFromDict(const std::optional<plat::PropertyValue>& dict);
    // The template's "%@" replaced by the language code, then the last update and the
    // device parameters.
    static std::string getNewsURLWithUserLanguage(const std::string& urlTemplate);
    static std::optional<plat::PropertyValue> getNewsSplashDict();
    static std::string getDeviceId();
    static bool isAppForNewsInstalled(const std::optional<plat::PropertyValue>& item);
    // The item as a property list can hold it: JSON nulls left out.
    static plat::PropertyValue storableNewsItem(const plat::PropertyValue& item);
    static std::string dataFilePath();
    static std::string dataSplashFilePath();
    static std::string dataSplashImagePath();
    // Whether `name` is a file the news replaces whole in Documents: the item and the splash
    // item of a language ("<language>.news.plist", "<language>.newsSplash.plist") and the
    // splash picture ("newsSplashImage").
    static bool isWrittenInDocuments(std::string_view name);

    bool didShowNewsDialog() const { return didShowNewsDialog_; }
    bool splashScreenUpdated() const { return splashScreenUpdated_; }
    const std::optional<plat::PropertyValue>& newsDictionary() const { return newsDictionary_; }
    // The new item of the last asynchronous fetch, waiting for its picture.
    const std::optional<plat::PropertyValue>& lastNewsDictionary() const { return lastNewsDictionary_; }
    const plat::ImageRef& newsUIImage() const { return newsUIImage_; }
    const std::string& lastNewsFileUpdated() const { return lastNewsFileUpdated_; }
    const std::string& newsUrl() const { return newsUrl_; }
    double newsCheckStart() const { return newsCheckStart_; }
    double newsDisplayTime() const { return newsDisplayTime_; }
    const std::shared_ptr<plat::ViewController>& parentView() const { return parentView_; }
    const QuorvelNewsDialogContent& dialogContent() const { return dialogContent_; }
    // The dialog while it is on screen (or about to be, on a tablet).
    const std::shared_ptr<QuorvelNewsView>& dialogView() const { return dialogView_; }
    // A check's thread is running.
    bool isChecking() const { return checking_.load(); }

  private:
    QuorvelNews();

    struct NewsFiles {
        std::string news, splash, picture;
    };
    // A newer item announcing an application that is not installed, and its picture.
    struct NewItem {
        plat::PropertyValue item;
        std::string imageUrl;
    };
    // The service's answer taken into the news file (an empty answer pauses the checks, one
    // not newer restarts the three days, an installed application's item is stored);
    // `tellUpdate` hears the parsed answer. Gives the item whose picture is to be fetched.
    static std::optional<NewItem>
    takeNewsAnswer(const std::string& text, const std::string& newsFile,
                   const std::function<void(const std::optional<plat::PropertyValue>&)>& tellUpdate);
    // The request URL of a check; "" without the service's address.
    static std::string newsRequestUrl();
    void checkForNewsThread(const std::string& url, const NewsFiles& files, plat::RunLoop& loop);
    void gotNewsFromServer(AsyncHttpRequest& request);
    bool getNewsImageFromServer(const std::string& imageUrl);
    void gotNewsImageFromServer(AsyncHttpRequest& request);
    void gotNewSplashScreenData(const plat::PropertyValue& item);
    void displayNewsDialog(const plat::PropertyValue& item);
    void displayNewsDialogModaly();
    void removeDialogFromScreen();
    bool hasMinimumDisplayTimePassed() const;
    void removeNewsSplashDict();
    void waitForCheck();

    std::shared_ptr<plat::ViewController> parentView_;
    QuorvelNewsDelegate* delegate_ = nullptr;
    bool didShowNewsDialog_ = false;
    plat::ImageRef newsUIImage_;
    std::optional<plat::PropertyValue> newsDictionary_;
    std::optional<plat::PropertyValue> lastNewsDictionary_;
    std::string lastNewsFileUpdated_;
    std::string newsUrl_;
    bool splashScreenUpdated_ = false;
    double newsCheckStart_ = 0.0;
    double newsDisplayTime_ = 0.0;
    QuorvelNewsDialogContent dialogContent_;
    std::shared_ptr<QuorvelNewsView> dialogView_;
    std::shared_ptr<plat::ViewController> dialogController_; // the tablet's form sheet

    std::thread thread_;
    std::atomic<bool> checking_{false};
};
