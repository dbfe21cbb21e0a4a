#pragma once
// The login dialog: shows the social network's login page and turns the auth token its
// success URL carries into a session, through the REST method "facebook.auth.getSession".
// The token is the value of the query parameter named exactly "auth_token". A success
// URL without one ends the dialog with success and strangeFacebookBehavior set, so that
// the caller starts the login again. Closing the dialog cancels a running session request
// and, while the session is not connected, tells the session's delegates
// sessionDidNotLogin. Without the application key or secret or the hosts, the dialog fails
// with an error naming the missing setting.
#include "sharing/Facebook/FBDialog.h"
#include "sharing/Facebook/FBRequest.h"

#include <memory>
#include <string>

class FBLoginDialog : public FBDialog, protected FBRequestDelegate {
  public:
    // The login page's path on the login host.
    static constexpr const char* kLoginURL = "/login.php";

    static std::shared_ptr<FBLoginDialog> init();
    static std::shared_ptr<FBLoginDialog> initWithSession(std::shared_ptr<FBSession> session);
    ~FBLoginDialog() override;

    // True when the login page reported success without an auth token.
    bool strangeFacebookBehavior() const { return strangeFacebookBehavior_; }

  protected:
    friend class FBDialog;
    FBLoginDialog() = default;

    void load() override;
    void loadLoginPage();
    void dialogWillDisappear() override;
    void dialogDidSucceed(const std::string& url) override;
    void connectToGetSession(const std::string& token);

    // FBRequestDelegate: the "facebook.auth.getSession" answer.
    void requestDidLoad(FBRequest& request, const plat::PropertyValue& result) override;
    void requestDidFailWithError(FBRequest& request, const FBError& error) override;

  private:
    std::shared_ptr<FBRequest> getSessionRequest_;
    bool strangeFacebookBehavior_ = false;
};
