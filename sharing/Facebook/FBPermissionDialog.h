#pragma once
// The permission dialog: asks the user for one extended permission ("publish_stream" in
// this program) on the social network's permission page. Its success URL ends it with
// success (the caller then asks the REST interface whether the permission was granted);
// for "offline_access" the success leads on to the login page in the same dialog, whose
// auth token makes a new session as in the login dialog.
#include "sharing/Facebook/FBLoginDialog.h"

#include "platform/foundation/RunLoop.h"

#include <memory>
#include <optional>
#include <string>

class FBPermissionDialog : public FBLoginDialog {
  public:
    // The permission page's path on the login host.
    static constexpr const char* kPermissionURL = "/connect/prompt_permission.php";

    static std::shared_ptr<FBPermissionDialog> init();
    static std::shared_ptr<FBPermissionDialog> initWithSession(std::shared_ptr<FBSession> session);
    ~FBPermissionDialog() override;

    const std::optional<std::string>& permission() const { return permission_; }
    void setPermission(const std::string& permission) { permission_ = permission; }

  protected:
    friend class FBDialog;
    FBPermissionDialog() = default;

    void load() override;
    bool shouldStartLoadWithRequest(plat::WebView& webView, const plat::URLRequest& request,
                                    plat::WebViewNavigationType type) override;
    void dialogDidSucceed(const std::string& url) override;
    void redirectToLogin();
    void redirectToLoginDelayed();

  private:
    std::optional<std::string> permission_;
    std::shared_ptr<plat::Timer> redirectTimer_;
};
