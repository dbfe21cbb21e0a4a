/*
 * Creates the feed dialog on the shared session or on a given one, and loads the feed page from
 * the login host. The load posts the session's keys, the four story fields and the fbconnect
 * success and cancel URLs.
 */
#include "sharing/Facebook/FBStreamDialog.h"

#include "sharing/Facebook/FBSession.h"
#include "sharing/Facebook/FBSettings.h"

std::shared_ptr<FBStreamDialog> FBStreamDialog::init() {
    return make<FBStreamDialog>(sharedSession());
}

std::shared_ptr<FBStreamDialog> FBStreamDialog::initWithSession(std::shared_ptr<FBSession> session) {
    return make<FBStreamDialog>(std::move(session));
}

void FBStreamDialog::load() {
    FBError error;
    // Without a session there are no keys to send, so the load fails before the host setting is
    // read.
    if (!session()) {
        failLater({kFBClientErrorDomain, kFBErrorSettingMissing, "There is no social-network session.", {}});
        return;
    }
    // FBServiceURL fills error when the login host setting is missing or malformed, and the dialog
    // fails with that error.
    std::optional<std::string> url = FBServiceURL(kFBSettingLoginHost, kStreamURL, &error);
    if (!url) {
        failLater(error);
        return;
    }
    // display=touch is passed apart from the posted fields; a session with no session key sends an
    // empty session_key.
    loadURL(*url, "POST", {{"display", "touch"}},
            {{"api_key", session()->apiKey()},
             {"session_key", session()->sessionKey().value_or("")},
             {"preview", "1"},
             {"callback", "fbconnect:success"},
             {"cancel", "fbconnect:cancel"},
             {"attachment", attachment_},
             {"action_links", actionLinks_},
             {"target_id", targetId_},
             {"user_message_prompt", userMessagePrompt_}});
}
