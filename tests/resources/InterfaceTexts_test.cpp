// The sharing screen's interface files leave room for the texts the screen puts into their
// labels and buttons: each fits its view whole, in the renderer's own text, at one pixel a
// point and at the sizes a desktop window draws (a cut text ends in "...").
#include "platform/ui/backends/sdl_ttf/SdlTtfText.h"
#include "platform/ui/render/TextLayout.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using Json = nlohmann::json;

// One view of a panel and the texts it shows in turn, on at most `lines` lines.
struct PanelText {
    const char* panel;
    const char* outlet;
    std::vector<std::string> texts;
    int lines = 1;
};

const std::vector<PanelText> kSharingTexts = {
    {"convertingVideoView", "labelConvertingVideo", {"Converting video..."}},
    {"youtubeupload", "labelUsername", {"Username:"}},
    {"youtubeupload", "labelPassword", {"Password:"}},
    {"youtubeupload", "labelTitle", {"Title:"}},
    {"youtubeupload", "labelDescription", {"Description:"}},
    {"youtubeupload", "shareButton", {"Upload to YouTube"}},
    {"youtubeupload", "closeButton", {"Close"}},
    {"youTubeUploadProgress", "labelUpload", {"Uploading video..."}},
    {"youTubeUploadProgress", "buttonStopUploading", {"Cancel upload"}},
    {"uploadYouTubeFinished", "labelUploadFinished", {"Your video was uploaded to YouTube."}, 2},
    {"uploadYouTubeFinished", "buttonPostToFacebook", {"Post to Facebook"}},
    {"uploadYouTubeFinished", "buttonSendViaEmail", {"Send via email"}},
    {"uploadYouTubeFinished", "buttonClose", {"Close"}},
    {"facebookBackground",
     "facebookProgressLabel",
     {"Working...", "Checking user upload limit...", "Uploading video..."}},
    {"facebookBackground", "facebookCancelUploadButton", {"Cancel upload"}},
    {"facebookBeforeUploadView", "labelDescription", {"Add your comment:"}},
    {"facebookBeforeUploadView", "shareButton", {"Upload to Facebook"}},
    {"facebookBeforeUploadView", "closeButton", {"Close"}},
    {"facebookUploadFinished", "labelTitle", {"Your video was uploaded to Facebook."}, 2},
    {"facebookUploadFinished", "buttonSendViaEmail", {"Send via email"}},
    {"facebookUploadFinished", "buttonClose", {"Close"}},
};

const Json* withOutlet(const Json& views, const std::string& outlet) {
    for (const Json& view : views)
        if (view.value("outlet", "") == outlet) return &view;
    return nullptr;
}

TEST(InterfaceTexts, TheSharingScreensTextsFitTheirViews) {
    const auto text = plat::sdl_ttf::makeTextRasterizer();
    for (const char* file : {"ShareMainView.json", "ShareMainViewIpad.json"}) {
        SCOPED_TRACE(file);
        std::ifstream in(std::filesystem::path(JIB_TEST_BUNDLE_DIR) / "interface" / file);
        ASSERT_TRUE(in) << "the interface file is in the bundle";
        // The panels are the file's further objects, laid over the view one at a time.
        const Json panels = Json::parse(in).at("objects");
        for (const PanelText& entry : kSharingTexts) {
            SCOPED_TRACE(std::string(entry.panel) + "." + entry.outlet);
            const Json* panel = withOutlet(panels, entry.panel);
            ASSERT_TRUE(panel);
            const Json* view = withOutlet(panel->at("subviews"), entry.outlet);
            ASSERT_TRUE(view);
            const double width = view->at("frame")[2].get<double>();
            const double size = view->at("font").at("size").get<double>();
            const bool bold = view->at("font").value("bold", false);
            for (const double scale : {1.0, 1.5, 2.0}) {
                const int pixels = int(std::lround(size * scale));
                plat::TextLayoutRules rules;
                rules.width = int(std::lround(width * scale));
                rules.maxLines = entry.lines;
                rules.wrap = entry.lines > 1;
                for (const std::string& shown : entry.texts) {
                    const auto lines = plat::layoutLines(shown, rules, [&](const std::string& line) {
                        return text->measure(line, pixels, bold);
                    });
                    std::string joined;
                    for (const std::string& line : lines)
                        joined += (joined.empty() ? "" : " ") + line;
                    EXPECT_EQ(joined, shown) << "at " << scale << " pixels a point";
                }
            }
        }
    }
}

} // namespace
