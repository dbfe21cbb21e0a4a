// The social-network upload form on the sharing screen: a title, a comment and the
// upload and close buttons. The upload button hands over to the screen; on a phone the
// screen's view slides up while a field is edited so the keyboard leaves it visible.
#pragma once

#include "platform/ui/Button.h"
#include "platform/ui/InterfaceFile.h"
#include "platform/ui/Label.h"
#include "platform/ui/TextField.h"
#include "platform/ui/TextView.h"
#include "platform/ui/View.h"

#include <memory>

class ShareMainView;

class FacebookBeforeUploadView : public plat::View,
                                 public plat::InterfaceOwner,
                                 public plat::TextFieldDelegate,
                                 public plat::TextViewDelegate {
  public:
    // How far the slid view moves up while the title or the comment is edited.
    static constexpr int kTitleOffset = 30;
    static constexpr int kDescriptionOffset = 170;

    explicit FacebookBeforeUploadView(const plat::Rect& frame = plat::Rect()) : plat::View(frame) {}

    std::shared_ptr<plat::Button> hideKeyboardButton;
    std::shared_ptr<plat::TextField> titleView;
    std::shared_ptr<plat::TextView> descriptionView;
    std::shared_ptr<plat::Button> shareButton;
    std::shared_ptr<plat::Button> closeButton;
    std::shared_ptr<plat::Label> labelDescription;

    ShareMainView* delegate() const { return delegate_; }
    void setDelegate(ShareMainView* delegate) { delegate_ = delegate; }

    // The view to slide (not kept alive); the form becomes its fields' delegate.
    void setParams(plat::View* view);
    // The upload button: the fields give up the keyboard, then the screen uploads.
    void shareVideo();
    void closeKeyboardVideo();
    void closeKeyboardVideo(plat::Control& sender);
    void setViewMovedUp(bool up, int offset);

    void bindInterface(plat::InterfaceBindings& bindings) override;

    void textFieldDidBeginEditing(plat::TextField& field) override;
    void textFieldDidEndEditing(plat::TextField& field) override;
    void textViewDidBeginEditing(plat::TextView& view) override;
    void textViewDidEndEditing(plat::TextView& view) override;

    // Makes the class known to interface files (once).
    static void registerClass();

  private:
    void beginEditing(int offset);

    plat::View* view_ = nullptr;
    ShareMainView* delegate_ = nullptr;
};
