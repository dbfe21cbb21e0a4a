/*
 * Fills each sharing panel's widget fields from the interface file and makes the panel classes
 * creatable by name. Each bindInterface pairs an outlet name with the field that receives the
 * widget. registerSharePanelClasses maps each class name to a factory that returns a new shared
 * instance, and it has to run before an interface file naming these classes is loaded.
 */
#include "sharing/SharePanels.h"

// The quoted names are the keys the interface file uses, so they must stay exactly as the file
// spells them.
void ConvertingVideoView::bindInterface(plat::InterfaceBindings& bindings) {
    bindings.outlet("progressViewConvert", &progressViewConvert);
    bindings.outlet("labelConvertingVideo", &labelConvertingVideo);
}

void YouTubeUploadProgress::bindInterface(plat::InterfaceBindings& bindings) {
    bindings.outlet("progressView", &progressView);
    bindings.outlet("buttonStopUploading", &buttonStopUploading);
    bindings.outlet("labelUpload", &labelUpload);
}

void YouTubeUploadFinished::bindInterface(plat::InterfaceBindings& bindings) {
    bindings.outlet("labelUploadFinished", &labelUploadFinished);
    bindings.outlet("buttonPostToFacebook", &buttonPostToFacebook);
    bindings.outlet("buttonSendViaEmail", &buttonSendViaEmail);
    bindings.outlet("buttonClose", &buttonClose);
}

void FacebookUpload::bindInterface(plat::InterfaceBindings& bindings) {
    bindings.outlet("facebookProgressLabel", &facebookProgressLabel);
    bindings.outlet("progressViewFacebookUpload", &progressViewFacebookUpload);
    bindings.outlet("facebookCancelUploadButton", &facebookCancelUploadButton);
}

void FacebookUploadFinished::bindInterface(plat::InterfaceBindings& bindings) {
    bindings.outlet("labelTitle", &labelTitle);
    bindings.outlet("buttonClose", &buttonClose);
    bindings.outlet("buttonSendViaEmail", &buttonSendViaEmail);
}

void registerSharePanelClasses() {
    // A function-local static is initialised once, and thread-safely under C++11, so the lambda's
    // registrations run on the first call only and later calls return at once.
    static const bool registered = [] {
        // A generic lambda is needed because each factory is a distinct lambda type, which is
        // handed on to the loader unchanged.
        auto add = [](const char* name, auto make) { plat::InterfaceLoader::registerViewClass(name, make); };
        add("ConvertingVideoView", [] { return std::make_shared<ConvertingVideoView>(); });
        add("YouTubeUploadProgress", [] { return std::make_shared<YouTubeUploadProgress>(); });
        add("YouTubeUploadFinished", [] { return std::make_shared<YouTubeUploadFinished>(); });
        add("FacebookUpload", [] { return std::make_shared<FacebookUpload>(); });
        add("FacebookUploadFinished", [] { return std::make_shared<FacebookUploadFinished>(); });
        // ShareToYouTube has no outlets, but it is registered so that a file naming it can still
        // create it.
        add("ShareToYouTube", [] { return std::make_shared<ShareToYouTube>(); });
        return true;
    }();
    (void)registered;
}
