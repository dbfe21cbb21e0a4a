#pragma once
// The sharing screen's video-site upload: the form (whose delegate this is), the upload
// with its progress panel and stop button, the error alerts, the links read back from the
// new video's entry, and the result panel with its three ways on. It keeps the form's
// values of the current attempt and the uploaded video's links, which the social network's
// wall post and the link mail use.
//
// Threads: main thread. The new video's entry is fetched on a worker; its text comes back
// on the main thread, and only while the screen lives.
#include "platform/services/YouTubeService.h"
#include "sharing/VideoSite/YouTubeUpload.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

class ShareMainView;

class VideoSiteFlow final : public YouTubeUploadDelegate {
  public:
    explicit VideoSiteFlow(ShareMainView& screen) : screen_(screen) {}
    // A running upload is cancelled.
    ~VideoSiteFlow() override;
    VideoSiteFlow(const VideoSiteFlow&) = delete;
    VideoSiteFlow& operator=(const VideoSiteFlow&) = delete;

    // The form over the screen with its captions, the stored login, the fixed title and
    // the description as last typed; alert 17 instead while a setting the upload needs is
    // missing.
    void showYouTubeUpload();
    // The form's values taken for this attempt, the form removed, the progress panel shown
    // and the upload started.
    void showYouTubeUploadProgress() override;
    // Uploads the screen's video with the kept values.
    void shareVideo();
    void uploadVideoFileWithUserName(const std::string& username, const std::string& password,
                                     const std::string& videoPath, const std::string& title,
                                     const std::string& category, const std::string& description,
                                     const std::string& keywords);
    // The data-API client of the whole run, logged in as `user` when both are non-empty.
    static plat::YouTubeService& youTubeServiceWithUser(const std::string& user, const std::string& pass);
    // Lets the run's client go, so the next use makes a new one, as in a new process. For
    // tests; uploads under way go on.
    static void resetYouTubeService();
    // Progress of the upload: the panel's bar shows delivered / total.
    void ticket(plat::YouTubeServiceTicket& ticket, uint64_t deliveredBytes, uint64_t totalBytes);
    // The upload's end: the new entry, or the error shown in an alert and the form again.
    void uploadTicket(plat::YouTubeServiceTicket& ticket, const plat::YouTubeEntry* entry,
                      const plat::YouTubeError* error);
    // The progress panel's stop button: the upload cancelled, the form again.
    void stopUploadClicked();
    void hideUploadProgress();
    // The idle timer on, the progress panel removed.
    void closeUploadToYouTubeOnErrorView() override;
    // The result panel, then the rate question when not yet rated.
    void closeUploadToYouTubeViews();
    // The result panel's close button: the screen closes for good.
    void closeUploadYouTubeFinished();
    // The form's close button: back to the sheet.
    void closeYouTubeUpload();
    // The quoted value after `startString`, up to `endString` (see YouTubeAnswers.h).
    static std::optional<std::string> getSubstring(const std::string& startString,
                                                   const std::string& endString, const std::string& content);
    // The keywords every upload carries, as one comma-separated text.
    static std::string youTubeKeywords();

    const std::string& ytUsername() const { return ytUsername_; }
    const std::string& ytPassword() const { return ytPassword_; }
    const std::string& ytTitle() const { return ytTitle_; }
    void setYtTitle(std::string title) { ytTitle_ = std::move(title); }
    const std::string& ytDescription() const { return ytDescription_; }
    void setYtDescription(std::string description) { ytDescription_ = std::move(description); }
    const std::string& youtubeVideoUrl() const { return youtubeVideoUrl_; }
    void setYoutubeVideoUrl(std::string url) { youtubeVideoUrl_ = std::move(url); }
    const std::string& youtubeVideoSwfUrl() const { return youtubeVideoSwfUrl_; }
    void setYoutubeVideoSwfUrl(std::string url) { youtubeVideoSwfUrl_ = std::move(url); }
    const std::string& youtubeVideoThumbUrl() const { return youtubeVideoThumbUrl_; }
    void setYoutubeVideoThumbUrl(std::string url) { youtubeVideoThumbUrl_ = std::move(url); }

  private:
    // The self link's entry text, fetched off the main thread, read into the links.
    void readUploadedEntry(const plat::YouTubeEntry& entry);
    void uploadedEntryRead(const std::optional<std::string>& entryText, const std::string& firstLink);

    ShareMainView& screen_;
    // The form's values of the current attempt; the password is never written anywhere.
    std::string ytUsername_;
    std::string ytPassword_;
    std::string ytTitle_;
    std::string ytDescription_;
    // The uploaded video's links.
    std::string youtubeVideoUrl_;
    std::string youtubeVideoSwfUrl_;
    std::string youtubeVideoThumbUrl_;
    // The running upload, not kept alive here.
    std::weak_ptr<plat::YouTubeServiceTicket> uploadTicket_;
};
