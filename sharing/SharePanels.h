// The small panels the sharing screen lays over its view to show progress and results.
// They hold no logic: the screen sets their texts, progress and visibility, and their
// buttons send their actions to the screen (the interface file's owner).
#pragma once

#include "platform/ui/Button.h"
#include "platform/ui/InterfaceFile.h"
#include "platform/ui/Label.h"
#include "platform/ui/ProgressView.h"
#include "platform/ui/View.h"

#include <memory>

// A panel: a view whose outlets the interface file fills.
class SharePanel : public plat::View, public plat::InterfaceOwner {};

// The conversion of the take into a video.
class ConvertingVideoView : public SharePanel {
  public:
    std::shared_ptr<plat::ProgressView> progressViewConvert;
    std::shared_ptr<plat::Label> labelConvertingVideo;
    void bindInterface(plat::InterfaceBindings& bindings) override;
};

// The video-site upload; its stop button sends `stopUploadClicked:`.
class YouTubeUploadProgress : public SharePanel {
  public:
    std::shared_ptr<plat::ProgressView> progressView;
    std::shared_ptr<plat::Button> buttonStopUploading;
    std::shared_ptr<plat::Label> labelUpload;
    void bindInterface(plat::InterfaceBindings& bindings) override;
};

// The video-site result, with the ways on to the social network and the mail.
class YouTubeUploadFinished : public SharePanel {
  public:
    std::shared_ptr<plat::Label> labelUploadFinished;
    std::shared_ptr<plat::Button> buttonPostToFacebook;
    std::shared_ptr<plat::Button> buttonSendViaEmail;
    std::shared_ptr<plat::Button> buttonClose;
    void bindInterface(plat::InterfaceBindings& bindings) override;
};

// The social-network flow's waiting, limit check and upload.
class FacebookUpload : public SharePanel {
  public:
    std::shared_ptr<plat::Label> facebookProgressLabel;
    std::shared_ptr<plat::ProgressView> progressViewFacebookUpload;
    std::shared_ptr<plat::Button> facebookCancelUploadButton;
    void bindInterface(plat::InterfaceBindings& bindings) override;
};

// The social-network result.
class FacebookUploadFinished : public SharePanel {
  public:
    std::shared_ptr<plat::Label> labelTitle;
    std::shared_ptr<plat::Button> buttonClose;
    std::shared_ptr<plat::Button> buttonSendViaEmail;
    void bindInterface(plat::InterfaceBindings& bindings) override;
};

// Loaded from the interface file and used by no code.
class ShareToYouTube : public SharePanel {};

// Makes the panel classes known to interface files (once; later calls do nothing).
void registerSharePanelClasses();
