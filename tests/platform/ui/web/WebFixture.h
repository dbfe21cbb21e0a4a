#pragma once
// A web view filling a key window, with the page engine a front end installs and a
// delegate that notes every message, for tests that load pages from loopback servers.
#include "platform/foundation/Paths.h"
#include "platform/ui/WebView.h"
#include "platform/ui/backends/sdl_ttf/SdlTtfText.h"
#include "tests/platform/ui/ScreenFixture.h"
#include "tests/support/net/TestServers.h"
#include "tests/support/web/PageWorkerEngine.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace webtest {

inline const char* navigationName(plat::WebViewNavigationType type) {
    switch (type) {
    case plat::WebViewNavigationType::LinkClicked:
        return "link";
    case plat::WebViewNavigationType::FormSubmitted:
        return "form";
    case plat::WebViewNavigationType::BackForward:
        return "backForward";
    case plat::WebViewNavigationType::Reload:
        return "reload";
    case plat::WebViewNavigationType::FormResubmitted:
        return "resubmit";
    case plat::WebViewNavigationType::Other:
        return "other";
    }
    return "?";
}

// Notes each message as one line: "ask <type> <url>", "start", "finish", "fail <domain> <code>".
struct NotingDelegate : plat::WebViewDelegate {
    std::vector<std::string> log;
    std::vector<plat::URLRequest> asked;
    std::vector<std::string> failures; // each failure's description
    // Answers shouldStartLoadWithRequest; every request goes by default.
    std::function<bool(const plat::URLRequest&, plat::WebViewNavigationType)> allow;

    bool shouldStartLoadWithRequest(plat::WebView&, const plat::URLRequest& request,
                                    plat::WebViewNavigationType type) override {
        log.push_back(std::string("ask ") + navigationName(type) + " " + request.url);
        asked.push_back(request);
        return !allow || allow(request, type);
    }
    void webViewDidStartLoad(plat::WebView&) override { log.push_back("start"); }
    void webViewDidFinishLoad(plat::WebView&) override { log.push_back("finish"); }
    void didFailLoadWithError(plat::WebView&, const plat::NetError& error) override {
        log.push_back("fail " + error.domain + " " + std::to_string(error.code));
        failures.push_back(error.localizedDescription);
    }
};

class WebFixture {
  public:
    WebFixture() {
        plat::installWebPageEngine(engine.get());
        web = std::make_shared<plat::WebView>(plat::Rect(0, 0, 320, 480));
        web->setDelegate(&delegate);
        screen.window->addContentView(web);
    }
    ~WebFixture() {
        web->setDelegate(nullptr);
        web->stopLoading();
        plat::installWebPageEngine(nullptr);
    }

    // Runs the loop long enough for any loopback exchange (the virtual loop waits for them).
    void settle() { screen.loop.runFor(1.0); }

    uitest::Screen screen;
    testnet::NetTestScope scope;
    std::shared_ptr<plat::TextRasterizer> text = plat::sdl_ttf::makeTextRasterizer();
    std::unique_ptr<plat::WebPageEngine> engine = testweb::makePageWorkerEngine(text);
    std::shared_ptr<plat::WebView> web;
    NotingDelegate delegate;
};

} // namespace webtest
