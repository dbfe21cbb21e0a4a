#pragma once
// The feed dialog: shows the social network's feed-publish page (a multipart POST) with a
// prepared attachment, so that the user can post a story with a comment. The page ends
// with the success or the cancel URL.
#include "sharing/Facebook/FBDialog.h"

#include <memory>
#include <string>

class FBStreamDialog : public FBDialog {
  public:
    // The feed page's path on the login host.
    static constexpr const char* kStreamURL = "/connect/prompt_feed.php";

    static std::shared_ptr<FBStreamDialog> init();
    static std::shared_ptr<FBStreamDialog> initWithSession(std::shared_ptr<FBSession> session);

    // The story's attachment: a JSON text the caller builds (sent as "attachment").
    const std::string& attachment() const { return attachment_; }
    void setAttachment(const std::string& text) { attachment_ = text; }
    // Sent as "action_links".
    const std::string& actionLinks() const { return actionLinks_; }
    void setActionLinks(const std::string& text) { actionLinks_ = text; }
    // Sent as "target_id".
    const std::string& targetId() const { return targetId_; }
    void setTargetId(const std::string& text) { targetId_ = text; }
    // The prompt the page shows with the comment field (sent as "user_message_prompt").
    const std::string& userMessagePrompt() const { return userMessagePrompt_; }
    void setUserMessagePrompt(const std::string& text) { userMessagePrompt_ = text; }

  protected:
    friend class FBDialog;
    FBStreamDialog() = default;
    void load() override;

  private:
    std::string attachment_;
    std::string actionLinks_;
    std::string targetId_;
    std::string userMessagePrompt_;
};
