#pragma once
// A ready-made image button that logs the user in to the social network or out of it:
// while the session is not connected it shows a login image and opens the login dialog
// when tapped; while connected it shows a logout image and logs out. No screen of this
// program makes one.
#include "sharing/Facebook/FBSession.h"

#include "platform/ui/Control.h"

#include <cstdint>
#include <memory>
#include <string>

namespace plat {
class ImageView;
}

class FBLoginButton : public plat::Control, public FBSessionDelegate {
  public:
    // 0: the normal images; 1: the wide "login2" images. Any other style shows no image.
    enum FBLoginButtonStyle : int32_t { FBLoginButtonStyleNormal = 0, FBLoginButtonStyleWide = 1 };

    // On the shared session. An empty frame sizes the button to its image.
    static std::shared_ptr<FBLoginButton> initWithFrame(const plat::Rect& frame);
    ~FBLoginButton() override;

    // A button made from an interface file.
    void awakeFromNib();

    int32_t style() const { return style_; }
    void setStyle(int32_t style);
    const std::shared_ptr<FBSession>& session() const { return session_; }
    void setSession(std::shared_ptr<FBSession> session);

    // Connected: logout; otherwise a login dialog on the session is shown.
    void touchUpInside();

    // FBSessionDelegate
    void sessionDidLogin(FBSession& session, uint64_t uid) override;
    void sessionDidLogout(FBSession& session) override;

    void layoutSubviews() override;
    // The size of the current image.
    plat::Size sizeThatFits(plat::Size size) const;
    const std::shared_ptr<plat::ImageView>& imageView() const { return imageView_; }
    // The image file the button shows now, or "" for none.
    std::string currentImageName() const;

    // Accessibility: an element labelled "Disconnect from Facebook" or "Connect to
    // Facebook", with the image and button traits.
    bool isAccessibilityElement() const { return true; }
    std::string accessibilityLabel() const;

  protected:
    explicit FBLoginButton(const plat::Rect& frame);
    void initButton();
    void updateImage();
    void stateDidChange() override;

  private:
    int32_t style_ = FBLoginButtonStyleNormal;
    std::shared_ptr<FBSession> session_;
    std::shared_ptr<plat::ImageView> imageView_;
};
