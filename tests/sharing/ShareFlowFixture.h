#pragma once
// The sharing screen shown over a root screen in a key window on fresh program state, its
// take already exported as a video of the test's choosing, so its flow starts after the
// conversion's short pause; a delegate that notes each way back to the share sheet,
// analytics written to a file, links opened into a recorder, and the alerts on show.
#include "platform/foundation/Paths.h"
#include "platform/foundation/Settings.h"
#include "platform/services/Analytics.h"
#include "platform/services/BackgroundWork.h"
#include "platform/services/backends/recording/RecordingURLOpener.h"
#include "platform/ui/AlertView.h"
#include "recording/AnimRecording.h"
#include "sharing/ShareMainView.h"
#include "tests/platform/ui/ScreenFixture.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace sharetest {

// The screen with the video it shares set by the test. The uploads' first steps are left
// out: their result panels are shown by the tests that need one.
class FlowScreen : public ShareMainView {
  public:
    using ShareMainView::ShareMainView;
    void showYouTubeUpload() override {}
    void showFacebookUpload() override {}
};

struct SheetDelegate : ShareMainViewDelegate {
    int sheets = 0;
    void showActionSheet() override { ++sheets; }
};

class ShareFlowTest : public ::testing::Test {
  protected:
    ShareFlowTest() {
        plat::Paths::setBundleDirectory(JIB_TEST_BUNDLE_DIR);
        plat::Analytics::shared().startSession("account", "00112233445566778899aabbccddeeff", eventsFile);
        plat::installURLOpenerBackend(&opener);
        ui.window->setRootViewController(root);
    }
    ~ShareFlowTest() override { plat::installURLOpenerBackend(nullptr); }

    // The screen of that share type shown over the root screen, run until its flow has
    // started.
    std::shared_ptr<FlowScreen> open(int32_t shareType, const std::string& video) {
        AnimRecording::sharedRecording().isVideoProcessed = true;
        auto screen = std::make_shared<FlowScreen>(ShareMainView::interfaceFileName(false), video);
        screen->setShareType(shareType);
        screen->setDelegate(&delegate);
        root->presentModalViewController(screen, false);
        plat::waitForBackgroundWork(); // the conversion's thread, which finds the video made
        ui.loop.runFor(ShareMainView::kConvertedPause);
        EXPECT_FALSE(screen->isConverting());
        return screen;
    }
    bool onShow(const ShareMainView& screen) const { return root->modalViewController() == &screen; }
    void configure(const std::string& json) {
        std::ofstream(plat::Settings::shared().path()) << json;
        plat::Settings::shared().reload();
    }
    // The alert on top, if one shows.
    plat::AlertView* shownAlert() const {
        plat::AlertView* shown = nullptr;
        for (const auto& view : ui.window->subviews())
            if (auto* alert = dynamic_cast<plat::AlertView*>(view.get()); alert && alert->isVisible())
                shown = alert;
        return shown;
    }
    // The names of the analytics events sent so far, with their "rate" argument if any.
    std::vector<std::string> events() const {
        std::vector<std::string> names;
        std::ifstream in(eventsFile);
        for (std::string line; std::getline(in, line);) {
            const nlohmann::json event = nlohmann::json::parse(line);
            std::string name = event["event"];
            if (event.contains("args") && event["args"].contains("rate"))
                name += " rate=" + event["args"]["rate"].get<std::string>();
            names.push_back(name);
        }
        return names;
    }

    uitest::Screen ui;
    std::string eventsFile = testenv::makeScratchDir("events") + "/events.jsonl";
    plat::url_opener_backends::RecordingURLOpener opener;
    SheetDelegate delegate;
    std::shared_ptr<plat::ViewController> root = std::make_shared<plat::ViewController>();
};

} // namespace sharetest
