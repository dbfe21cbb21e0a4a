#pragma once
// A fresh program with the social network played on loopback: the host settings name the
// peer's servers, the credential store is a keyring in memory, and a connected session
// helper.
#include "sharing/Facebook/FBRequest.h"
#include "sharing/Facebook/FBSession.h"
#include "sharing/Facebook/FBSettings.h"

#include "platform/foundation/Clock.h"
#include "platform/foundation/Settings.h"
#include "platform/security/CredentialStore.h"
#include "tests/support/ProgramState.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/net/TestServers.h"
#include "tests/support/social/SocialNetworkPeer.h"

#include <gtest/gtest.h>

#include <list>
#include <memory>
#include <optional>
#include <string>
#include <vector>

inline constexpr char kAppKey[] = "0123456789abcdef0123456789abcdef";
inline constexpr char kAppSecret[] = "fedcba9876543210fedcba9876543210";

// Everything a request told its delegate.
struct RequestLog : FBRequestDelegate {
    std::vector<double> startTimes;
    std::vector<std::string> started; // methods, in the order they started
    std::optional<plat::PropertyValue> result;
    std::optional<FBError> error;
    int outcomes = 0;
    int cancelled = 0;
    std::vector<float> progress;

    void requestLoading(FBRequest& r) override {
        startTimes.push_back(plat::now());
        started.push_back(r.method().value_or(""));
    }
    void requestDidLoad(FBRequest&, const plat::PropertyValue& value) override {
        result = value;
        ++outcomes;
    }
    void requestDidFailWithError(FBRequest&, const FBError& e) override {
        error = e;
        ++outcomes;
    }
    void requestWasCancelled(FBRequest&) override {
        ++cancelled;
        ++outcomes;
    }
    void updateFacebookUploadProgress(float fraction) override { progress.push_back(fraction); }
};

struct SessionLog : FBSessionDelegate {
    std::vector<std::string> heard;
    void sessionDidLogin(FBSession&, uint64_t uid) override {
        heard.push_back("login " + std::to_string(uid));
    }
    void sessionWillLogout(FBSession&, uint64_t uid) override {
        heard.push_back("will logout " + std::to_string(uid));
    }
    void sessionDidLogout(FBSession&) override { heard.push_back("did logout"); }
    void sessionDidNotLogin(FBSession&) override { heard.push_back("not login"); }
};

class FacebookTest : public ::testing::Test {
  protected:
    FacebookTest() {
        plat::CredentialStore::installShared(keyring.get());
        setSetting(kFBSettingAPIHost, peer.apiHost());
        setSetting(kFBSettingVideoHost, peer.videoHost());
        setSetting(kFBSettingLoginHost, peer.loginHost());
    }
    ~FacebookTest() override { plat::CredentialStore::installShared(nullptr); }

    // nullopt leaves the setting unset.
    void setSetting(const char* key, std::optional<std::string> value) {
        envNames.push_back(plat::Settings::environmentName(key));
        env.emplace_back(envNames.back().c_str(), std::move(value));
    }

    // A session on the peer with a session secret, as after a login.
    std::shared_ptr<FBSession> connectedSession(FBSessionDelegate* delegate = nullptr) {
        std::shared_ptr<FBSession> session = FBSession::sessionForApplication(kAppKey, kAppSecret, delegate);
        peer.addSession({42, "session-key-42", "session-secret-42"});
        session->begin(42, "session-key-42", "session-secret-42", std::nullopt);
        return session;
    }

    // Makes the call and runs the loop until it has ended.
    void run(const std::shared_ptr<FBRequest>& request, const std::string& method,
             const FBParams& params = {}, FBDataParam data = {}) {
        request->call(method, params, std::move(data));
        state.runFor(30.0);
    }

    testenv::ProgramState state;
    testnet::NetTestScope scope;
    // Stands in for the desktop's keyring: its entries count as lasting.
    std::unique_ptr<plat::CredentialStore> keyring =
        plat::CredentialStore::makeMemory(plat::CredentialStore::Lifetime::Lasting);
    testsocial::SocialNetworkPeer peer{kAppKey, kAppSecret};
    std::list<std::string> envNames; // ScopedEnv keeps a pointer to its name
    std::list<testenv::ScopedEnv> env;
};
