#include "online/news/QuorvelNews.h"

#include "online/grid/AppsGridItem.h"
#include "online/grid/AppsGridNews.h"
#include "online/net/AsyncHttpRequest.h"
#include "online/net/FileLib.h"
#include "online/net/LocalizationLib.h"
#include "online/net/NSStringNetwork.h"
#include "online/news/QuorvelNewsView.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Device.h"
#include "platform/foundation/FileContents.h"
#include "platform/foundation/JSON.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/RunLoop.h"
#include "platform/graphics/ImageCodec.h"
#include "platform/security/DeviceIdentifier.h"
#include "platform/services/URLOpener.h"
#include "platform/ui/ViewController.h"

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <unistd.h>

namespace {

// Never freed in a run: a check still waiting on the network must not hold up the exit.
QuorvelNews*& sharedNewsSlot() {
    static QuorvelNews* shared = nullptr;
    return shared;
}

std::string documentsFile(const std::string& name) {
    return plat::Paths::appendPathComponent(plat::Paths::documentsDirectory(), name);
}

constexpr char kNewsFile[] = "news.plist";
constexpr char kSplashFile[] = "newsSplash.plist";
constexpr char kSplashImageFile[] = "newsSplashImage";

std::string languageFile(const std::string& name) {
    return documentsFile(LocalizationLib::getUserLanguageSetting() + "." + name);
}

std::optional<std::string> newsTextValue(const plat::PropertyValue& dict, const std::string& key) {
    const plat::PropertyValue* value = dict.find(key);
    return value && value->isString() ? std::optional<std::string>(value->asString()) : std::nullopt;
}

// The news files hold one answer's item (an answer's body is capped at 1 MiB), the splash
// picture one picture's (5 MiB); anything else in their place is not read.
constexpr size_t kLargestNewsFile = size_t(1) << 20;
constexpr size_t kLargestSplashImage = size_t(5) << 20;

// The news file: a property-list dictionary, or the text "{}" an empty answer left.
std::optional<plat::PropertyValue> readNewsFile(const std::string& path) {
    const std::optional<std::string> text = plat::readRegularFile(path, kLargestNewsFile);
    if (!text) return std::nullopt;
    if (*text == "{}") return plat::PropertyValue(plat::PropertyValue::Dictionary{});
    std::optional<plat::PropertyValue> value = plat::parsePropertyList(text->data(), text->size());
    if (!value || !value->isDictionary()) return std::nullopt;
    return value;
}

// JSON nulls have no property-list form; an item holding one could never be stored, and
// the check would then repeat at every launch.
plat::PropertyValue withoutNulls(const plat::PropertyValue& value) {
    if (value.isDictionary()) {
        plat::PropertyValue::Dictionary dict;
        for (const auto& [key, entry] : value.asDictionary())
            if (!entry.isNull()) dict.emplace(key, withoutNulls(entry));
        return dict;
    }
    if (value.isArray()) {
        plat::PropertyValue::Array array;
        for (const plat::PropertyValue& entry : value.asArray())
            if (!entry.isNull()) array.push_back(withoutNulls(entry));
        return array;
    }
    return value;
}

// Stores `item` and restarts the three-day clock on the program's clock.
void storeItem(const std::string& path, const plat::PropertyValue& item) {
    plat::Paths::ensureDocumentsDirectory();
    if (plat::writePropertyListFileAtomically(path, QuorvelNews::storableNewsItem(item)))
        FileLib::touchFile(path);
}

} // namespace

QuorvelNews& QuorvelNews::sharedNews() {
    QuorvelNews*& shared = sharedNewsSlot();
    if (!shared) shared = new QuorvelNews();
    return *shared;
}

void QuorvelNews::resetSharedNews() {
    QuorvelNews*& shared = sharedNewsSlot();
    delete shared;
    shared = nullptr;
}

QuorvelNews::QuorvelNews() : lastNewsFileUpdated_(getNewsLastTimeUpdatedStr()) {}

QuorvelNews::~QuorvelNews() {
    waitForCheck();
    plat::RunLoop::main().cancelPreviousPerformRequests(this);
}

void QuorvelNews::waitForCheck() {
    // The thread may be waiting for the main loop to take a new item: keep running it.
    while (checking_.load()) {
        plat::RunLoop::main().runDueEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (thread_.joinable()) thread_.join();
    plat::RunLoop::main().runDueEvents(); // what the thread posted last
}

std::string QuorvelNews::dataFilePath() {
    return languageFile(kNewsFile);
}

std::string QuorvelNews::dataSplashFilePath() {
    return languageFile(kSplashFile);
}

std::string QuorvelNews::dataSplashImagePath() {
    return documentsFile(kSplashImageFile);
}

bool QuorvelNews::isWrittenInDocuments(std::string_view name) {
    if (name == kSplashImageFile) return true;
    const size_t dot = name.find('.');
    if (dot == std::string_view::npos || !LocalizationLib::isSafeLanguageCode(name.substr(0, dot)))
        return false;
    const std::string_view file = name.substr(dot + 1);
    return file == kNewsFile || file == kSplashFile;
}

// A file that gives no news (cut off, too large, not a regular file) is named as none, as
// the grid names its feed, so that the answer is the whole news to replace it rather than
// nothing new since its date.
std::string QuorvelNews::getNewsLastTimeUpdatedStr() {
    if (!readNewsFile(dataFilePath())) return "0";
    return AppsGridNews::getFileLastUpdatedTime(dataFilePath());
}

std::int64_t QuorvelNews::getTimestampFromDict(const std::optional<plat::PropertyValue>& dict) {
    if (!dict) return 0;
    const plat::PropertyValue* value = dict->find("timestamp");
    if (!value) return 0;
    if (value->isInteger()) return value->asInteger();
    if (value->isReal()) {
        const double real = value->asReal();
        if (!std::isfinite(real)) return 0;
        if (real >= 9.2e18) return std::numeric_limits<std::int64_t>::max();
        if (real <= -9.2e18) return std::numeric_limits<std::int64_t>::min();
        return std::int64_t(real);
    }
    if (value->isString()) return std::strtoll(value->asString().c_str(), nullptr, 10);
    return 0;
}

std::string QuorvelNews::getNewsURLWithUserLanguage(const std::string& urlTemplate) {
    std::string url = urlTemplate;
    if (const size_t slot = url.find("%@"); slot != std::string::npos)
        url.replace(slot, 2, LocalizationLib::getUserLanguageSetting());
    url += "&last_update=" + getNewsLastTimeUpdatedStr();
    return AppsGridNews::sharedAppsGridNews().createNewsUrlByAddingStdParams(url);
}

std::optional<plat::PropertyValue> QuorvelNews::getNewsSplashDict() {
    std::optional<plat::PropertyValue> item = plat::readPropertyListFile(dataSplashFilePath());
    if (!item || !item->isDictionary()) return std::nullopt;
    return item;
}

std::string QuorvelNews::getDeviceId() {
    return plat::deviceIdentifier();
}

plat::PropertyValue QuorvelNews::storableNewsItem(const plat::PropertyValue& item) {
    return withoutNulls(item);
}

bool QuorvelNews::isAppForNewsInstalled(const std::optional<plat::PropertyValue>& item) {
    if (!item) return false;
    const std::optional<std::string> appId = newsTextValue(*item, "appId");
    if (!appId || appId->size() <= 1) return false;
    return AppsGridItem::initWithAppDeviceUrl(*appId + "://")->isAppInstalled();
}

void QuorvelNews::checkForNewsIfNeeded(QuorvelNewsDelegate* delegate) {
    delegate_ = delegate;
    newsCheckStart_ = plat::now();
    // The date holds off a check only while the file still reads: a damaged one (cut off,
    // too large, not a regular file) is no news file, so the answer may replace it.
    if (const std::optional<double> updated = FileLib::getFileModificationDate(dataFilePath()))
        if (std::fabs(newsCheckStart_ - *updated) <= kCheckInterval && readNewsFile(dataFilePath())) return;
    if (checking_.load()) return;
    std::string url = newsRequestUrl();
    if (url.empty()) return;
    newsUrl_ = std::move(url);

    if (thread_.joinable()) thread_.join();
    const NewsFiles files{dataFilePath(), dataSplashFilePath(), dataSplashImagePath()};
    plat::RunLoop& loop = plat::RunLoop::main();
    // A virtual loop holds its clock while the check is under way, so its results land at
    // the same virtual time on every run.
    loop.beginExternalWork();
    checking_.store(true);
    thread_ = std::thread([this, url = newsUrl_, files, &loop] {
        try {
            checkForNewsThread(url, files, loop);
        } catch (...) {
            // A check that fails in any way ends quietly; what was stored stays.
        }
        checking_.store(false);
        loop.endExternalWork();
    });
}

void QuorvelNews::checkForNewsThread(const std::string& url, const NewsFiles& files, plat::RunLoop& loop) {
    const std::optional<std::string> text =
        NSStringNetwork::jsonStringWithContentsOfURL(url, std::nullopt, nullptr);
    if (!text) return; // nothing stored: the next launch checks again
    const std::optional<NewItem> fresh =
        takeNewsAnswer(*text, files.news, [this, &loop](const std::optional<plat::PropertyValue>& item) {
            loop.post([this, item] {
                if (delegate_) delegate_->QuorvelNewsUpdate(item);
            });
        });
    if (!fresh) return;
    plat::Paths::ensureDocumentsDirectory();
    if (!FileLib::saveFileFromURL(fresh->imageUrl, files.picture)) return;
    loop.postAndWait([this, &fresh, &files] {
        storeItem(files.splash, fresh->item);
        gotNewSplashScreenData(fresh->item);
    });
    storeItem(files.news, fresh->item);
}

std::optional<QuorvelNews::NewItem> QuorvelNews::takeNewsAnswer(
    const std::string& text, const std::string& newsFile,
    const std::function<void(const std::optional<plat::PropertyValue>&)>& tellUpdate) {
    if (text.empty()) {
        plat::Paths::ensureDocumentsDirectory();
        // In place of whatever stands there: a FIFO would hold a plain write for ever.
        if (plat::writeFileAtomically(newsFile, "{}")) FileLib::touchFile(newsFile);
        return std::nullopt;
    }
    std::optional<plat::PropertyValue> item = plat::parseJSON(text);
    tellUpdate(item);
    // A JSON answer that is not an item is no news at all: nothing is stored.
    if (item && !item->isDictionary()) return std::nullopt;

    const std::int64_t newVersion = getTimestampFromDict(item);
    const std::int64_t storedVersion = getTimestampFromDict(readNewsFile(newsFile));
    if (newVersion <= storedVersion) {
        FileLib::touchFile(newsFile);
        return std::nullopt;
    }
    if (isAppForNewsInstalled(item)) {
        storeItem(newsFile, *item);
        return std::nullopt;
    }
    std::optional<std::string> imageUrl = newsTextValue(*item, "imageUrl");
    if (!imageUrl) return std::nullopt;
    return NewItem{std::move(*item), std::move(*imageUrl)};
}

std::string QuorvelNews::newsRequestUrl() {
    const std::string base = AppsGridNews::serviceBaseAddress();
    if (base.empty()) return {};
    const bool tablet = plat::Device::isTablet() || AppsGridNews::isIPad();
    return getNewsURLWithUserLanguage(base + (tablet ? "/rest/v1/news/ipad/yabble/%@/?appname=Jibberloo"
                                                     : "/rest/v1/news/iphone/yabble/%@/?appname=Jibberloo"));
}

bool QuorvelNews::getNewsFromServer() {
    const std::string url = newsRequestUrl();
    if (url.empty()) return false;
    newsUrl_ = url;
    AsyncHttpRequest* request = AsyncHttpRequest::initWithStringURL(url);
    request->setCallbackSelector([](AsyncHttpRequest& done) { sharedNews().gotNewsFromServer(done); },
                                 nullptr);
    return request->sendRequest();
}

void QuorvelNews::gotNewsFromServer(AsyncHttpRequest& request) {
    if (!request.isHTTPSuccess()) return; // nothing stored: the next launch checks again
    const std::optional<std::string> text = request.getDataAsString();
    if (!text) return;
    std::optional<NewItem> fresh =
        takeNewsAnswer(*text, dataFilePath(), [this](const std::optional<plat::PropertyValue>& item) {
            if (delegate_) delegate_->QuorvelNewsUpdate(item);
        });
    if (!fresh) return;
    lastNewsDictionary_ = std::move(fresh->item);
    getNewsImageFromServer(fresh->imageUrl);
}

bool QuorvelNews::getNewsImageFromServer(const std::string& imageUrl) {
    AsyncHttpRequest* request = AsyncHttpRequest::initWithStringURL(imageUrl);
    request->setIsContentTypeJSON(false);
    request->setCallbackSelector([](AsyncHttpRequest& done) { sharedNews().gotNewsImageFromServer(done); },
                                 nullptr);
    return request->sendRequest();
}

void QuorvelNews::gotNewsImageFromServer(AsyncHttpRequest& request) {
    // Without its picture the item is not stored at all, so the next launch asks again.
    if (!request.isHTTPSuccess() || !request.receivedData() || !lastNewsDictionary_) return;
    plat::Paths::ensureDocumentsDirectory();
    if (!plat::writeFileAtomically(dataSplashImagePath(), *request.receivedData())) return;
    storeItem(dataSplashFilePath(), *lastNewsDictionary_);
    storeItem(dataFilePath(), *lastNewsDictionary_);
    splashScreenUpdated_ = true;
}

void QuorvelNews::gotNewSplashScreenData(const plat::PropertyValue& /*item*/) {
    splashScreenUpdated_ = true;
    if (didShowNewsDialog_) return;
    if (plat::now() - newsCheckStart_ <= kSplashReadyWindow && delegate_)
        delegate_->QuorvelNewsNewSplashScreenReady();
}

bool QuorvelNews::hasPendingNewsToShow() {
    if (didShowNewsDialog_) return false;
    // Without the service's setting what an earlier run kept from it is not used: the item
    // stays pending for when the setting comes back.
    if (AppsGridNews::serviceBaseAddress().empty()) return false;
    // No news file when this run began: the first run with this language shows nothing.
    if (lastNewsFileUpdated_ == "0") return false;
    std::optional<plat::PropertyValue> item = getNewsSplashDict();
    if (!item || isAppForNewsInstalled(item)) return false;
    newsDictionary_ = std::move(item);
    return true;
}

void QuorvelNews::showPendingNews(std::shared_ptr<plat::ViewController> parent) {
    if (!newsDictionary_) return;
    parentView_ = std::move(parent);
    didShowNewsDialog_ = false;
    newsUIImage_ = nullptr;
    if (const std::optional<std::string> data =
            plat::readRegularFile(dataSplashImagePath(), kLargestSplashImage)) {
        // Decoded to the size the dialog shows it at, whatever size the server sent.
        const plat::Size shown = QuorvelNewsView::pictureSize(*this, plat::Device::isTablet());
        try {
            newsUIImage_ = plat::decodeImageData(
                data->data(), data->size(), "newsSplashImage",
                plat::ImageBox::shownAt(shown.width, shown.height, plat::Device::screenScale()));
        } catch (const plat::ImageError&) {
        }
    }
    displayNewsDialog(*newsDictionary_);
}

void QuorvelNews::displayNewsDialog(const plat::PropertyValue& item) {
    const bool tablet = plat::Device::isTablet();
    didShowNewsDialog_ = true;
    splashScreenUpdated_ = false;
    dialogContent_ =
        QuorvelNewsDialogContent{newsTextValue(item, "title"), newsTextValue(item, "description"),
                                 newsTextValue(item, "closeButtonText").value_or("Close"),
                                 newsTextValue(item, "okButtonText").value_or("More info"), newsUIImage_};
    if (parentView_) {
        dialogView_ = QuorvelNewsView::viewWithContent(dialogContent_, *this, tablet);
        if (tablet) {
            dialogView_->setBackgroundColor(plat::Color::clear());
            dialogController_ = std::make_shared<plat::ViewController>();
            dialogController_->setView(dialogView_);
            dialogController_->setModalPresentationStyle(plat::ModalPresentationStyle::FormSheet);
            dialogController_->setModalTransitionStyle(plat::ModalTransitionStyle::FlipHorizontal);
            plat::RunLoop::main().performAfterDelay(this, "displayNewsDialogModaly", {},
                                                    kTabletPresentationDelay,
                                                    [this] { displayNewsDialogModaly(); });
        } else {
            parentView_->view()->addSubview(dialogView_);
        }
    }
    newsDisplayTime_ = plat::now();
}

void QuorvelNews::displayNewsDialogModaly() {
    if (parentView_ && dialogController_) parentView_->presentModalViewController(dialogController_, true);
}

void QuorvelNews::removeDialogFromScreen() {
    plat::RunLoop::main().cancelPreviousPerformRequests(this, "displayNewsDialogModaly", {});
    if (dialogController_ && dialogController_->parentViewController())
        dialogController_->dismissModalViewController(true);
    if (dialogView_ && !dialogController_) dialogView_->removeFromSuperview();
    // The dialog's own button is still handling its touch: the dialog goes after this event.
    plat::RunLoop::main().post([view = std::move(dialogView_), controller = std::move(dialogController_)] {});
}

bool QuorvelNews::shouldAutorotateToInterfaceOrientation(plat::InterfaceOrientation orientation) const {
    if (orientation == plat::InterfaceOrientation::Portrait) return true;
    return plat::Device::isTablet() && orientation == plat::InterfaceOrientation::PortraitUpsideDown;
}

bool QuorvelNews::hasMinimumDisplayTimePassed() const {
    return plat::now() - newsDisplayTime_ > kMinimumDisplayTime;
}

void QuorvelNews::removeNewsSplashDict() {
    // A newer item that arrived while the dialog was up stays pending.
    if (!splashScreenUpdated_) ::unlink(dataSplashFilePath().c_str());
}

void QuorvelNews::closeDialog() {
    if (!hasMinimumDisplayTimePassed()) return;
    removeNewsSplashDict();
    removeDialogFromScreen();
    if (delegate_) delegate_->QuorvelNewsDidClose();
    parentView_.reset();
}

void QuorvelNews::openNewsUrl() {
    if (!hasMinimumDisplayTimePassed()) return;
    removeNewsSplashDict();
    if (newsDictionary_)
        if (const std::optional<std::string> url = newsTextValue(*newsDictionary_, "url"))
            plat::openURL(*url);
    closeDialog();
}
