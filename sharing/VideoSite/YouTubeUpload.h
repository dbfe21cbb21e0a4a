#pragma once
// The video-site upload form: account name, password, title and description, with the
// upload and close buttons. It checks the three needed fields, keeps the account name
// and password for the next time (UserCredentials) and hands over to its delegate, the
// sharing screen, which reads the fields and runs the upload. The same form object serves
// every showing, so the description stays as typed. On a phone the screen's view slides
// up while the title or description is edited, so the keyboard does not cover them.
#include "platform/ui/AlertView.h"
#include "platform/ui/Button.h"
#include "platform/ui/InterfaceFile.h"
#include "platform/ui/Label.h"
#include "platform/ui/TextField.h"
#include "platform/ui/TextView.h"
#include "platform/ui/View.h"
#include "sharing/VideoSite/UserCredentials.h"

#include <memory>

// Informal: every message defaults to doing nothing.
class YouTubeUploadDelegate {
  public:
    virtual ~YouTubeUploadDelegate() = default;
    // The form holds an account name, a password and a title.
    virtual void showYouTubeUploadProgress() {}
    // A warning about an empty field was shown.
    virtual void closeUploadToYouTubeOnErrorView() {}
};

class YouTubeUpload : public plat::View,
                      public plat::InterfaceOwner,
                      public plat::TextFieldDelegate,
                      public plat::TextViewDelegate,
                      public plat::AlertViewDelegate {
  public:
    static constexpr const char* kFixedTitle = "Jibberloo Pim, Pim & Pim";
    // How far the screen's view moves up while the title or the description is edited.
    static constexpr double kTitleSlide = 50;
    static constexpr double kDescriptionSlide = 190;

    std::shared_ptr<plat::Button> hideKeyboardButton;
    std::shared_ptr<plat::TextField> usernameView;
    std::shared_ptr<plat::TextField> passwordView;
    std::shared_ptr<plat::TextField> titleView;
    std::shared_ptr<plat::TextView> descriptionView;
    std::shared_ptr<plat::Label> progressLabel;
    // The screen's root view, slid on a phone; not kept alive by the form.
    std::weak_ptr<plat::View> view;
    UserCredentials credentials;
    YouTubeUploadDelegate* delegate = nullptr;
    std::shared_ptr<plat::Label> labelUsername;
    std::shared_ptr<plat::Label> labelPassword;
    std::shared_ptr<plat::Label> labelTitle;
    std::shared_ptr<plat::Label> labelDescription;
    std::shared_ptr<plat::Button> shareButton;
    std::shared_ptr<plat::Button> closeButton;

    // Makes the class known to interface files as "YouTubeUpload" (once).
    static void registerClass();

    void bindInterface(plat::InterfaceBindings& bindings) override;
    // Loaded from the interface file: the stored credentials are read.
    void awakeFromInterface() override;

    // Prepares each showing: buttons shown, stored credentials in their fields, the
    // progress label emptied, `slidView` kept for the keyboard slide.
    void setParams(const std::shared_ptr<plat::View>& slidView);
    // The upload button: every field gives up the keyboard; an empty (blanks and tabs
    // aside) account name, password or title gets a warning; otherwise the credentials
    // are stored as typed and the delegate takes over.
    void shareVideo();
    // Every field gives up the keyboard.
    void closeKeyboardVideo();
    // The interface file's keyboard action: `sender` gives up the keyboard.
    void closeKeyboardVideo(plat::Responder& sender);

    void textFieldDidBeginEditing(plat::TextField& field) override;
    void textFieldDidEndEditing(plat::TextField& field) override;
    void textViewDidBeginEditing(plat::TextView& textView) override;
    void textViewDidEndEditing(plat::TextView& textView) override;
    // Up: the slid view moves up by `offset` (delayed 0.2 s, over 0.4 s); down: back to
    // its place (over 0.3 s). Nothing on a tablet.
    void setViewMovedUp(bool up, int offset);

  private:
    void beganEditing(double slide);
};
