/*
 * Runs the video-site share on the sharing screen, from the form to the result panel.
 * showYouTubeUpload checks the service setup and shows the form. The form's delegate calls copy
 * its fields and start the upload. The client's callbacks then move the progress bar and deliver
 * the created entry, and that entry's own text is fetched to find the thumbnail and player links
 * before the finished panel shows. One client object is kept for the run and reused. The running
 * upload is held only weakly in uploadTicket_, which lets the stop button and the destructor
 * cancel it, and every callback first checks that the screen still lives.
 */
#include "sharing/VideoSiteFlow.h"

#include "online/ZIZodureduv.h"
#include "platform/foundation/FileContents.h"
#include "platform/foundation/Settings.h"
#include "platform/foundation/TextEncoding.h"
#include "platform/net/URLConnection.h"
#include "platform/services/BackgroundWork.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Application.h"
#include "platform/ui/Localization.h"
#include "sharing/ShareMainView.h"
#include "sharing/VideoSite/YouTubeAnswers.h"

namespace {

constexpr const char* kCategory = "Film";
// How long the new video's entry may take to arrive.
constexpr double kEntryFetchTimeout = 30.0;
// Far beyond any take's video; a larger file is not read.
constexpr size_t kLargestUploadedVideo = size_t(512) << 20;

using plat::localizedString;

// Keeps the device from idling while on; each way out of an upload here switches it back off.
void keepScreenOnForUpload(bool on) {
    plat::Application::sharedApplication().setIdleTimerDisabled(on);
}

} // namespace

VideoSiteFlow::~VideoSiteFlow() {
    // A ticket that has already finished or been dropped locks to nothing and is left alone.
    if (auto running = uploadTicket_.lock()) running->cancel();
}

void VideoSiteFlow::showYouTubeUpload() {
    // Every setting the upload needs is checked before the user types a name and password.
    if (const std::string problem = plat::YouTubeService().setupProblem(); !problem.empty()) {
        screen_.showOkAlert(localizedString("Error"), problem, ShareMainView::kAlertVideoSiteNotSetUp);
        return;
    }
    YouTubeUpload& form = *screen_.youtubeupload();
    form.delegate = this;
    // The form goes up before its texts and setParams. The title is set back to the fixed one
    // after setParams, at every showing.
    screen_.showPanel(screen_.youtubeupload());
    form.labelUsername->setText(localizedString("Username:"));
    form.labelPassword->setText(localizedString("Password:"));
    form.labelTitle->setText(localizedString("Title:"));
    form.labelDescription->setText(localizedString("Description:"));
    form.usernameView->setPlaceholder(localizedString("YouTube username"));
    form.passwordView->setPlaceholder(localizedString("YouTube password"));
    form.shareButton->setTitle(localizedString("Upload to YouTube"));
    form.closeButton->setTitle(localizedString("Close"));
    form.setParams(screen_.view());
    form.titleView->setText(YouTubeUpload::kFixedTitle);
}

void VideoSiteFlow::showYouTubeUploadProgress() {
    YouTubeUpload& form = *screen_.youtubeupload();
    // The fields are copied into members, so the upload reads them after the form has been hidden.
    ytUsername_ = form.usernameView->text();
    ytPassword_ = form.passwordView->text();
    ytTitle_ = form.titleView->text();
    ytDescription_ = form.descriptionView->text();
    ShareMainView::hidePanel(form);
    YouTubeUploadProgress& panel = *screen_.youTubeUploadProgress();
    panel.labelUpload->setText(localizedString("Uploading video..."));
    panel.buttonStopUploading->setTitle(localizedString("Cancel upload"));
    panel.buttonStopUploading->setHidden(false);
    screen_.showPanel(screen_.youTubeUploadProgress());
    // The panel is shown first, so its bar is there for shareVideo to reset to 0.
    shareVideo();
}

void VideoSiteFlow::shareVideo() {
    plat::ProgressView& bar = *screen_.youTubeUploadProgress()->progressView;
    bar.setHidden(false);
    bar.setProgress(0);
    uploadVideoFileWithUserName(ytUsername_, ytPassword_, screen_.videoPath(), ytTitle_, kCategory,
                                ytDescription_, youTubeKeywords());
}

std::string VideoSiteFlow::youTubeKeywords() {
    std::string text;
    for (const char* keyword : {YouTubeUpload::kFixedTitle, "jibberpim", "jibberloo pim", "jibberloo",
                                "funny animation", "funny cartoon", "Quorvel", "QuorvelJibberloo"})
        text += (text.empty() ? "" : ", ") + std::string(keyword);
    return text;
}

void VideoSiteFlow::uploadVideoFileWithUserName(const std::string& username, const std::string& password,
                                                const std::string& videoPath, const std::string& title,
                                                const std::string& category, const std::string& description,
                                                const std::string& keywords) {
    keepScreenOnForUpload(true);
    plat::YouTubeService& service = youTubeServiceWithUser(username, password);
    plat::YouTubeUploadEntry entry;
    entry.mediaGroup.title = title;
    entry.mediaGroup.description = description;
    entry.mediaGroup.category = category;
    entry.mediaGroup.keywords = keywords;
    entry.mediaGroup.isPrivate = false;
    entry.mimeType = plat::mimeTypeForFile(videoPath, "video/mp4");
    // Examples: "/docs/take.mp4" gives "take.mp4", and a path without any slash is taken whole.
    entry.slug = videoPath.substr(videoPath.find_last_of('/') + 1); // npos + 1 == 0
    // The whole file is read into memory, and anything past 512 MiB is refused.
    std::optional<std::string> data = plat::contentsOfFile(videoPath, kLargestUploadedVideo);
    if (!data) {
        // Nothing to send: the same way out as a refused upload.
        plat::YouTubeError error{plat::kYouTubeServiceErrorDomain, 0, {}};
        error.userInfo[plat::kLocalizedDescriptionKey] = localizedString("The video file could not be read.");
        keepScreenOnForUpload(false);
        plat::AlertView::create(localizedString("Error"), uploadErrorMessage(error), nullptr,
                                localizedString("OK"))
            ->show();
        closeUploadToYouTubeOnErrorView();
        // The screen's own showYouTubeUpload is called to go back to the form.
        screen_.showYouTubeUpload();
        return;
    }
    entry.data = std::move(*data);

    // The callbacks reach this screen only while it lives.
    std::weak_ptr<plat::ViewController> alive = screen_.weak_from_this();
    // The handler is set on the shared client, so it replaces the handler of any earlier upload.
    service.setServiceUploadProgressHandler(
        [alive, this](plat::YouTubeServiceTicket& running, uint64_t delivered, uint64_t total) {
            if (alive.lock()) ticket(running, delivered, total);
        });
    auto started = service.fetchEntryByInsertingEntry(entry, service.uploadURLForUser("default"),
                                                      [alive, this](plat::YouTubeServiceTicket& running,
                                                                    const plat::YouTubeEntry* created,
                                                                    const plat::YouTubeError* error) {
                                                          if (alive.lock())
                                                              uploadTicket(running, created, error);
                                                      });
    // Kept weakly, so this flow does not keep the ticket alive; cancel reaches it only while
    // something else still holds it.
    uploadTicket_ = started;
}

namespace {

// The data-API client of the run, made on first use.
std::unique_ptr<plat::YouTubeService>& runsYouTubeService() {
    static std::unique_ptr<plat::YouTubeService> service;
    return service;
}

} // namespace

plat::YouTubeService& VideoSiteFlow::youTubeServiceWithUser(const std::string& user,
                                                            const std::string& pass) {
    std::unique_ptr<plat::YouTubeService>& made = runsYouTubeService();
    // Made on the first call and kept until resetYouTubeService drops it; the next call then
    // builds a fresh one.
    if (!made) made = std::make_unique<plat::YouTubeService>();
    plat::YouTubeService& service = *made;
    // Credentials are set only when both are present; otherwise both are cleared, so a half-filled
    // pair never reaches the client.
    if (!user.empty() && !pass.empty())
        service.setUserCredentials(user, pass);
    else
        service.setUserCredentials("", "");
    // A missing developer-key setting is passed on as an empty key.
    service.setDeveloperKey(plat::Settings::shared().string(plat::kYouTubeDeveloperKeySetting).value_or(""));
    return service;
}

void VideoSiteFlow::resetYouTubeService() {
    runsYouTubeService().reset();
}

void VideoSiteFlow::ticket(plat::YouTubeServiceTicket&, uint64_t deliveredBytes, uint64_t totalBytes) {
    // A total of 0 shows as no progress, and 5 of 20 bytes show as 0.25.
    const double fraction = totalBytes == 0 ? 0.0 : double(deliveredBytes) / double(totalBytes);
    screen_.youTubeUploadProgress()->progressView->setProgress(float(fraction));
}

void VideoSiteFlow::stopUploadClicked() {
    keepScreenOnForUpload(false);
    if (auto running = uploadTicket_.lock()) running->cancel();
    // Cleared so that the destructor finds nothing left to cancel.
    uploadTicket_.reset();
    hideUploadProgress();
    screen_.showYouTubeUpload();
}

void VideoSiteFlow::hideUploadProgress() {
    ShareMainView::hidePanel(*screen_.youTubeUploadProgress());
}

void VideoSiteFlow::closeUploadToYouTubeOnErrorView() {
    keepScreenOnForUpload(false);
    hideUploadProgress();
}

void VideoSiteFlow::uploadTicket(plat::YouTubeServiceTicket&, const plat::YouTubeEntry* entry,
                                 const plat::YouTubeError* error) {
    // The upload has ended either way, so the weak hold is dropped first.
    uploadTicket_.reset();
    keepScreenOnForUpload(false);
    if (!entry) {
        // Settings that went missing since the form was shown: one alert naming them all,
        // and back to the sheet rather than to a form that cannot work.
        if (!plat::YouTubeService().setupProblem().empty()) {
            closeUploadToYouTubeOnErrorView();
            screen_.showYouTubeUpload();
            return;
        }
        // Without an error object, the alert has an empty message.
        const std::string message = error ? uploadErrorMessage(*error) : std::string();
        plat::AlertView::create(localizedString("Error"), message, nullptr, localizedString("OK"))->show();
        closeUploadToYouTubeOnErrorView();
        screen_.showYouTubeUpload();
        return;
    }
    readUploadedEntry(*entry);
}

void VideoSiteFlow::readUploadedEntry(const plat::YouTubeEntry& entry) {
    // The first link, when there is one, becomes the video's address later on.
    const std::string firstLink = entry.links.empty() ? std::string() : entry.links.front().href;
    // The video is on the site now: there is nothing left to stop.
    screen_.youTubeUploadProgress()->buttonStopUploading->setHidden(true);
    const plat::YouTubeLink* self = entry.selfLink();
    // Without a self link, the entry text is not fetched, and the flow finishes with no thumbnail
    // or player link.
    if (!self) return uploadedEntryRead(std::nullopt, firstLink);

    // Fetched on a worker, so the screen goes on drawing while the site answers.
    plat::URLRequest request(self->href, kEntryFetchTimeout);
    request.maximumDuration = kEntryFetchTimeout;
    request.shouldHandleCookies = false;
    // The shared optional carries the body from the worker to the completion. It stays empty on a
    // network error, on a missing body, or on text that is not valid UTF-8.
    auto text = std::make_shared<std::optional<std::string>>();
    std::weak_ptr<plat::ViewController> alive = screen_.weak_from_this();
    plat::runInBackground(
        [request, text] {
            plat::URLConnection::Result result = plat::URLConnection::sendSynchronousRequest(request);
            if (!result.error && result.body && plat::isValidUTF8(*result.body))
                *text = std::move(result.body);
        },
        [alive, this, text, firstLink] {
            // The fetched text is used only while the screen still lives.
            if (alive.lock()) uploadedEntryRead(*text, firstLink);
        });
}

void VideoSiteFlow::uploadedEntryRead(const std::optional<std::string>& entryText,
                                      const std::string& firstLink) {
    std::optional<std::string> thumbnail, player;
    if (entryText) {
        // Each value is cut from between the quotes that end at the next space, so url='A' gives
        // A.
        thumbnail = getSubstring("media:thumbnail url=", " ", *entryText);
        player = getSubstring("media:content url=", " ", *entryText);
    }
    youtubeVideoThumbUrl_ = thumbnail.value_or("");
    // The player link gets "&autoplay=1" added; without a player link it stays empty.
    youtubeVideoSwfUrl_ = player ? *player + "&autoplay=1" : std::string();
    youtubeVideoUrl_ = firstLink;
    // The link is registered only when the entry had one.
    if (!youtubeVideoUrl_.empty()) ShareMainView::registerVideoLink(youtubeVideoUrl_);
    screen_.youTubeUploadProgress()->progressView->setHidden(true);
    closeUploadToYouTubeViews();
}

void VideoSiteFlow::closeUploadToYouTubeViews() {
    keepScreenOnForUpload(false);
    hideUploadProgress();
    YouTubeUploadFinished& panel = *screen_.uploadYouTubeFinished();
    panel.labelUploadFinished->setText(localizedString("Your video was uploaded to YouTube."));
    panel.buttonPostToFacebook->setTitle(localizedString("Post to Facebook"));
    panel.buttonSendViaEmail->setTitle(localizedString("Send via email"));
    panel.buttonClose->setTitle(localizedString("Close"));
    screen_.showPanel(screen_.uploadYouTubeFinished());
    // The rating dialog shows over the finished panel only while the user has not rated the
    // application.
    if (!screen_.hasUserRatedApplication()) screen_.showUserApplicationRateDialog();
}

void VideoSiteFlow::closeUploadYouTubeFinished() {
    // AnalyticsEvents::kShareVideoToYoutube is passed to event when the finished panel closes, not
    // when the upload ends.
    ZIZodureduv::event(AnalyticsEvents::kShareVideoToYoutube);
    ShareMainView::hidePanel(*screen_.uploadYouTubeFinished());
    screen_.closeModalDialog();
}

void VideoSiteFlow::closeYouTubeUpload() {
    ShareMainView::hidePanel(*screen_.youtubeupload());
    screen_.closeShareMainViewWithActionSheetBackOn();
}

std::optional<std::string> VideoSiteFlow::getSubstring(const std::string& startString,
                                                       const std::string& endString,
                                                       const std::string& content) {
    // The std::string arguments convert to string_view for the free function, which does all the
    // work.
    return ::getSubstring(startString, endString, content);
}
