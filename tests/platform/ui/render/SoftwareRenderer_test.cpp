/*
 * Checks the software renderer by drawing views and windows into images and reading back pixels.
 * colourAt compares one point, given in points, with an expected colour at a chosen scale. inkIn
 * finds the pixels in a rectangle that stand clearly apart from a background, and inkBands counts
 * the runs of rows that hold such pixels. Bundle writes an interface file into a scratch bundle
 * folder and loads it. Each test builds views, renders them, and checks colours, the position of
 * text, alert sizing, text view scrolling, animation frames, and the times the renderer reports
 * for spinners that change on their own.
 */
#include "platform/foundation/Paths.h"
#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/ImageNamed.h"
#include "platform/ui/InterfaceFile.h"
#include "platform/ui/Label.h"
#include "platform/ui/TextField.h"
#include "platform/ui/TextView.h"
#include "platform/ui/ViewAnimation.h"
#include "platform/ui/backends/sdl_ttf/SdlTtfText.h"
#include "platform/ui/render/RenderedTextMeasurer.h"
#include "platform/ui/render/SoftwareRenderer.h"
#include "tests/platform/graphics/ImageFixtures.h"
#include "tests/platform/ui/ScreenFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <functional>
#include <string>

using namespace plat;

namespace {

// The function-local static builds one rasterizer on the first call, and every later call returns
// a shared pointer to that same one, so the tests share one set of fonts.
std::shared_ptr<TextRasterizer> fonts() {
    static const auto text = sdl_ttf::makeTextRasterizer();
    return text;
}

::testing::AssertionResult colourAt(const Image& image, double x, double y, double scale, Rgba expected,
                                    int tolerance = 3) {
    // Points become pixels by scaling and truncating toward zero, so the point (45, 35) at scale
    // 1.5 is read from pixel (67, 52).
    const int px = int(x * scale), py = int(y * scale);
    const Rgba got = image.rgba(px, py);
    // Each colour channel may differ by up to `tolerance` to absorb rounding in blending, but
    // alpha must be exactly 255: a pixel that is not fully opaque fails.
    const bool close = std::abs(got.r - expected.r) <= tolerance &&
                       std::abs(got.g - expected.g) <= tolerance &&
                       std::abs(got.b - expected.b) <= tolerance && got.a == 255;
    if (close) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "at (" << x << ", " << y << ") x" << scale << ": got " << int(got.r) << "," << int(got.g) << ","
           << int(got.b) << "," << int(got.a) << " expected " << int(expected.r) << "," << int(expected.g)
           << "," << int(expected.b);
}

// The pixels in the rectangle that differ clearly from `background`, and where they lie.
struct Ink {
    int count = 0;
    // The minimums start high and the maximums at -1, so the first inked pixel sets all four; an
    // area with no ink keeps them and a count of 0.
    int minX = 1 << 30, maxX = -1, minY = 1 << 30, maxY = -1;
};
Ink inkIn(const Image& image, PixelRect area, Rgba background) {
    Ink ink;
    for (int y = area.y; y < area.y + area.height; ++y) {
        for (int x = area.x; x < area.x + area.width; ++x) {
            const Rgba p = image.rgba(x, y);
            // A pixel is ink once its summed channel distance from the background reaches 90:
            // against black, (30, 30, 30) sums to 90 and counts, while (29, 30, 30) sums to 89 and
            // does not.
            if (std::abs(p.r - background.r) + std::abs(p.g - background.g) + std::abs(p.b - background.b) <
                90)
                continue;
            ++ink.count;
            ink.minX = std::min(ink.minX, x);
            ink.maxX = std::max(ink.maxX, x);
            ink.minY = std::min(ink.minY, y);
            ink.maxY = std::max(ink.maxY, y);
        }
    }
    return ink;
}

// A bundle folder with the test's interface file and images made by ImageMagick, on fresh
// program-wide state.
struct Bundle {
    // Members initialise in declaration order, so the fresh state exists before the scratch folder
    // is made and before the constructor points the bundle directory at it.
    testenv::ProgramState state;
    std::string dir = testenv::makeScratchDir("bundle");
    Bundle() { Paths::setBundleDirectory(dir); }
    std::shared_ptr<View> load(const std::string& json) {
        const std::string path = dir + "/screen.json";
        // The temporary stream is closed at the end of this statement, so the file is complete on
        // disk before the loader opens it.
        std::ofstream(path) << json;
        InterfaceOwner owner;
        // Only the loaded view is returned; `owner` ends with this call.
        return InterfaceLoader::load(path, owner).view;
    }
};

// A 320x480 root whose subviews each set up a probe below: the letterboxed and stretched copies of
// one image, a half-transparent image and view, one clipping and one unclipping superview with a
// yellow overhang, a hidden red view, and a half-done progress bar.
const char* kScreen = R"({ "view": { "class": "View", "frame": [0, 0, 320, 480], "backgroundColor": "#204080",
  "subviews": [
    { "class": "ImageView", "frame": [10, 10, 100, 50], "image": "halves.png", "contentMode": "aspectFit",
      "backgroundColor": "black" },
    { "class": "ImageView", "frame": [120, 10, 20, 20], "image": "halfred.png" },
    { "class": "View", "frame": [150, 10, 100, 100], "backgroundColor": "white", "alpha": 0.5 },
    { "class": "View", "frame": [10, 100, 60, 60], "clipsToBounds": true, "backgroundColor": "red",
      "subviews": [ { "class": "View", "frame": [40, 40, 60, 60], "backgroundColor": "yellow" } ] },
    { "class": "View", "frame": [100, 100, 40, 40], "backgroundColor": "red",
      "subviews": [ { "class": "View", "frame": [30, 30, 20, 20], "backgroundColor": "yellow" } ] },
    { "class": "View", "frame": [200, 200, 40, 40], "backgroundColor": "red", "hidden": true },
    { "class": "ProgressView", "frame": [10, 300, 200, 10], "progress": 0.5 },
    { "class": "ImageView", "frame": [10, 400, 80, 40], "image": "halves.png", "contentMode": "scaleToFill" }
  ] } })";

TEST(SoftwareRenderer, DrawsAnInterfaceFileAsItsColoursSay) {
    Bundle bundle;
    // 20x20: red on the left, lime on the right; and a 20x20 half-transparent red.
    fixtures::run("convert -size 10x20 xc:red -size 10x20 xc:lime +append " + bundle.dir + "/halves.png");
    fixtures::run("convert -size 20x20 xc:'rgba(255,0,0,0.5)' " + bundle.dir + "/halfred.png");
    const auto root = bundle.load(kScreen);
    SoftwareRenderer renderer(fonts());

    const Rgba back{32, 64, 128, 255}, red{255, 0, 0, 255}, lime{0, 255, 0, 255}, black{0, 0, 0, 255},
        yellow{255, 255, 0, 255};
    struct Probe {
        const char* what;
        double x, y;
        Rgba colour;
    };
    // The 20x20 image fitted into 100x50 becomes 50x50, centred at x 35 to 85, so x 45 is red, x
    // 75 is lime, and x 20 and 100 fall in the black bars. Half red over (32, 64, 128) gives
    // 143.5, 32 and 64, read as 144. Half white gives 143.5, 159.5 and 191.5, read as 144, 160 and
    // 192. The clipped yellow lies at 50..110 by 140..200, but only its part inside 10..70 by
    // 100..160 shows.
    const Probe probes[] = {
        {"background", 300, 460, back},
        {"aspect-fit image, left half", 45, 35, red},
        {"aspect-fit image, right half", 75, 35, lime},
        {"aspect-fit letterbox left", 20, 35, black},
        {"aspect-fit letterbox right", 100, 35, black},
        {"half-transparent image pixels over the background", 130, 20, {144, 32, 64, 255}},
        {"half-transparent white view", 200, 60, {144, 160, 192, 255}},
        {"clipped subview inside its superview", 65, 155, yellow},
        {"clipped subview outside its superview", 80, 165, back},
        {"unclipped subview overhangs", 135, 145, yellow},
        {"hidden view", 220, 220, back},
        {"progress, done part", 50, 305, {0, 122, 255, 255}},
        {"progress, track", 150, 305, {255, 255, 255, 255}},
        {"scale-to-fill image, left", 20, 420, red},
        {"scale-to-fill image, right", 80, 420, lime},
    };
    // The scales include a fractional one: at 1.5 the frame must be lround(480) by lround(720)
    // pixels, and every probe point is scaled the same way colourAt scales it.
    for (double scale : {1.0, 2.0, 1.5}) {
        const Image frame = renderer.renderImage(*root, scale);
        ASSERT_EQ(frame.width(), int(std::lround(320 * scale)));
        ASSERT_EQ(frame.height(), int(std::lround(480 * scale)));
        for (const Probe& p : probes)
            EXPECT_TRUE(colourAt(frame, p.x, p.y, scale, p.colour)) << p.what;
    }
}

TEST(SoftwareRenderer, TextLandsWhereItsAlignmentAndLinesPutIt) {
    uitest::Screen screen;
    screen.window->setBackgroundColor(Color::black());
    // Each label is white bold 20-point text on the black window, so its ink stands out against
    // black in inkIn.
    auto addLabel = [&](Rect frame, const std::string& text, TextAlignment alignment, int lines) {
        auto label = std::make_shared<Label>(frame);
        label->setText(text);
        label->setTextColor(Color::white());
        label->setFont(Font::boldSystemFont(20));
        label->setTextAlignment(alignment);
        label->setNumberOfLines(lines);
        screen.window->addSubview(label);
    };
    addLabel(Rect(0, 0, 320, 40), "Left", TextAlignment::Left, 1);
    addLabel(Rect(0, 40, 320, 40), "Right", TextAlignment::Right, 1);
    addLabel(Rect(0, 80, 320, 40), "Centre", TextAlignment::Center, 1);
    addLabel(Rect(0, 120, 320, 120), "one two three four five six seven eight nine ten eleven twelve",
             TextAlignment::Left, 0);
    auto field = std::make_shared<TextField>(Rect(0, 260, 320, 40));
    field->setPlaceholder("Your name");
    field->setBorderStyle(TextBorderStyle::RoundedRect);
    screen.window->addSubview(field);

    SoftwareRenderer renderer(fonts());
    Image frame = renderer.renderImage(*screen.window);
    const Rgba black{0, 0, 0, 255};
    // Each single-line label gets its own 40-point band. Left text must start within 5 pixels and
    // stay in the left half. Right text must reach past 310 and stay in the right half. Centred
    // text must have its midpoint within 6 pixels of 160.
    const Ink left = inkIn(frame, {0, 0, 320, 40}, black);
    const Ink right = inkIn(frame, {0, 40, 320, 40}, black);
    const Ink centre = inkIn(frame, {0, 80, 320, 40}, black);
    ASSERT_GT(left.count, 50);
    EXPECT_LT(left.minX, 5);
    EXPECT_LT(left.maxX, 160);
    EXPECT_GT(right.maxX, 310);
    EXPECT_GT(right.minX, 160);
    EXPECT_NEAR((centre.minX + centre.maxX) / 2.0, 160.0, 6.0);
    EXPECT_NEAR((left.minY + left.maxY) / 2.0, 20.0, 5.0); // centred vertically

    const Ink wrapped = inkIn(frame, {0, 120, 320, 120}, black);
    EXPECT_GT(wrapped.maxY - wrapped.minY, 40) << "the long text takes several lines";
    EXPECT_LT(wrapped.maxX, 320);

    // The placeholder shows in grey on the field's white; editing adds the blue caret.
    const Rgba white{255, 255, 255, 255};
    // The field's background is white, so the grey placeholder is measured against white rather
    // than the black window.
    const Ink placeholder = inkIn(frame, {0, 260, 320, 40}, white);
    EXPECT_GT(placeholder.count, 30);
    EXPECT_LT(placeholder.minX, 20);
    ASSERT_TRUE(field->becomeFirstResponder());
    screen.app().insertText("Ann");
    frame = renderer.renderImage(*screen.window);
    // Counts strongly blue pixels, with red under 100 and green under 140, inside the field less a
    // 2-pixel border; more than 10 of them after typing means a caret was drawn.
    int caretBlue = 0;
    for (int y = 262; y < 298; ++y)
        for (int x = 2; x < 318; ++x) {
            const Rgba p = frame.rgba(x, y);
            if (p.b > 200 && p.r < 100 && p.g < 140) ++caretBlue;
        }
    EXPECT_GT(caretBlue, 10);
}

TEST(SoftwareRenderer, AlertsDimTheScreenAndShowTheirBox) {
    uitest::Screen screen;
    screen.window->setBackgroundColor(Color::white());
    auto alert = AlertView::create("Saved", "Your recording is saved.", nullptr, std::string("OK"));
    alert->show();
    SoftwareRenderer renderer(fonts());
    // Black at 0.55 over white leaves 255 × 0.45 = 114.75, so the corner probe expects 115 in each
    // channel.
    const Image frame = renderer.renderImage(*screen.window);
    // Black at 0.55 over white in the corners; the box's dark blue in the middle, opaque.
    EXPECT_TRUE(colourAt(frame, 5, 5, 1, {115, 115, 115, 255}));
    // The sample sits 4 points above the button's top edge, at the horizontal middle of the
    // 320-point window, so it falls inside the box.
    const Rgba middle = frame.rgba(
        160,
        int(alert->buttonAtIndex(0)->convertRectTo(alert->buttonAtIndex(0)->bounds(), nullptr).minY()) - 4);
    EXPECT_LT(middle.r, 60);
    EXPECT_GT(middle.b, middle.r);
    const Rect button = alert->buttonAtIndex(0)->convertRectTo(alert->buttonAtIndex(0)->bounds(), nullptr);
    // The button's own fill is sampled 2 pixels in from its corner, and anything clearly different
    // from that fill is counted as title ink.
    const Ink title =
        inkIn(frame, {int(button.minX()), int(button.minY()), int(button.width()), int(button.height())},
              frame.rgba(int(button.minX()) + 2, int(button.minY()) + 2));
    EXPECT_GT(title.count, 20) << "the button's title is drawn";
    // The box is the alert's first subview; its corner, 3 points in, must show the box colour
    // exactly opaque.
    const Rect box = alert->subviews().front()->frame();
    EXPECT_TRUE(colourAt(frame, box.minX() + 3, box.minY() + 3, 1, {13, 26, 77, 255}))
        << "nothing behind shows through the box";
}

// The rows of an area that hold ink, in bands of touching rows: the lines of a text.
int inkBands(const Image& image, PixelRect area, Rgba background) {
    // Each row is tested as a one-pixel-high inkIn, and a band starts where an inked row follows
    // an empty one: rows with ink, ink, none, ink make 2 bands.
    int bands = 0;
    bool inBand = false;
    for (int y = area.y; y < area.y + area.height; ++y) {
        const bool ink = inkIn(image, {area.x, y, area.width, 1}, background).count > 0;
        if (ink && !inBand) ++bands;
        inBand = ink;
    }
    return bands;
}

// Alerts measure their message as the renderer draws it: a long one makes the box taller
// and shows every line; one too long for the screen scrolls inside a box that fits.
TEST(SoftwareRenderer, AnAlertGrowsToHoldItsMessageAndScrollsOneTooLongForTheScreen) {
    uitest::Screen screen;
    RenderedTextMeasurer measurer(fonts());
    // From here text is measured with the renderer's own fonts, so the alert sizes its label by
    // the same widths the renderer draws with.
    installTextMeasurer(&measurer);
    SoftwareRenderer renderer(fonts());
    const Rgba boxColour{13, 26, 77, 255};
    std::string message;
    // Capitals are wider than an average letter: a guess at the height falls short.
    for (int i = 0; i < 5; ++i)
        message += "WARNING: MAXIMUM WIDTH OF THE VIDEO WAS EXCEEDED. ";
    auto alert = AlertView::create("Upload failed", message, nullptr, std::string("OK"));
    alert->show();
    const View& box = *alert->subviews().front();
    // The message label is taken as the box's second subview.
    const auto* label = dynamic_cast<const Label*>(box.subviews()[1].get());
    ASSERT_TRUE(label);
    const Rect shown = label->convertRectTo(label->bounds(), nullptr);
    // The first line takes one line height and each further line one lineSkip. With a height of
    // 18, a lineSkip of 20 and a wrapped height of 178, lines = (178 − 18) / 20 + 1 = 9.
    const int lines = int(std::lround((measurer.wrappedTextHeight(message, label->font(), shown.width()) -
                                       fonts()->metrics(15, false).height) /
                                      fonts()->metrics(15, false).lineSkip)) +
                      1;
    EXPECT_GT(lines, 8);
    Image frame = renderer.renderImage(*screen.window);
    // Each wrapped line must appear as its own band inside the label, so no line is cut off by the
    // label's frame.
    EXPECT_EQ(inkBands(frame, {int(shown.minX()), int(shown.minY()), int(shown.width()), int(shown.height())},
                       boxColour),
              lines)
        << "every line of the message";
    EXPECT_GT(box.frame().minY(), 0.0);
    EXPECT_LT(box.frame().maxY(), 480.0);
    // Dismissed without animation, so the longer alert below is shown on its own.
    alert->dismissWithClickedButtonIndex(0, false);

    // Eight times as long: the box takes the screen less a margin, the message scrolls.
    std::string book;
    for (int i = 0; i < 8; ++i)
        book += message;
    auto tall = AlertView::create("Upload failed", book, nullptr, std::string("OK"));
    tall->show();
    const View& tallBox = *tall->subviews().front();
    EXPECT_GE(tallBox.frame().minY(), 19.0);
    EXPECT_LE(tallBox.frame().maxY(), 461.0);
    TextView* text = nullptr;
    // Searches the box's subviews for a TextView; if there were several, the last one found would
    // be kept.
    for (const auto& part : tallBox.subviews())
        if (auto* t = dynamic_cast<TextView*>(part.get())) text = t;
    ASSERT_TRUE(text);
    EXPECT_EQ(text->text(), book);
    ASSERT_TRUE(text->canScrollContent());
    EXPECT_TRUE(tall->buttonAtIndex(0)->convertRectTo(tall->buttonAtIndex(0)->bounds(), nullptr).maxY() <
                461.0)
        << "its button stays on the screen";
    // Dragging up from the text's centre to y 40 must scroll its content by more than 100 points.
    screen.drag({screen.centreOf(*text), {160, 40}});
    EXPECT_GT(text->contentOffset().y, 100.0) << "dragged through";
    EXPECT_TRUE(tall->isVisible());
}

// A text view shows only whole lines: the line its bottom edge would cut waits until a
// drag scrolls it into sight; at the end, the last line shows.
TEST(SoftwareRenderer, ATextViewShowsWholeLinesAndScrollsToItsEnd) {
    uitest::Screen screen;
    RenderedTextMeasurer measurer(fonts());
    installTextMeasurer(&measurer);
    screen.window->setBackgroundColor(Color::black());
    const auto metrics = fonts()->metrics(14, false);
    // Room for four lines and half of a fifth.
    const double height = 2 * TextView::kTextInset + 4 * metrics.lineSkip + metrics.height / 2;
    auto view = std::make_shared<TextView>(Rect(20, 100, 280, height));
    view->setEditable(false);
    view->setBackgroundColor(Color::clear());
    view->setTextColor(Color::white());
    view->setFont(Font::systemFont(14));
    std::string text;
    for (int i = 1; i <= 12; ++i)
        text += "Line " + std::to_string(i) + "\n";
    text += "The end";
    view->setText(text);
    screen.window->addSubview(view);
    SoftwareRenderer renderer(fonts());
    const PixelRect area{20, 100, 280, int(height)};
    const Rgba black{0, 0, 0, 255};

    Image frame = renderer.renderImage(*screen.window);
    EXPECT_EQ(inkBands(frame, area, black), 4) << "the cut fifth line is left out";
    ASSERT_TRUE(view->canScrollContent());
    EXPECT_NEAR(view->contentSize().height, 2 * TextView::kTextInset + 12 * metrics.lineSkip + metrics.height,
                0.5);

    // The drag moves 100 points upward in total (150 to 50), which sets the offset to 100.
    screen.drag({{160, 150}, {160, 130}, {160, 50}});
    EXPECT_NEAR(view->contentOffset().y, 100.0, 0.5);
    // Scrolled by 100 points, a line crosses the bottom edge: it is left out.
    frame = renderer.renderImage(*screen.window);
    // `top` is where the first line now starts in the window, and `whole` counts the lines that
    // fit fully above the bottom edge. With top 5, bottom 170, height 16 and lineSkip 17, whole =
    // (170 − 5 − 16) / 17 = 8 and cut = 5 + 136 + 16 = 157.
    const int top = 100 + int(TextView::kTextInset) - 100, bottom = area.y + area.height;
    const int whole = (bottom - top - metrics.height) / metrics.lineSkip;
    const int cut = top + whole * metrics.lineSkip + metrics.height;
    // The next line starts at least 3 pixels above the edge, so if it were drawn, its ink would
    // show below `cut`.
    ASSERT_LT(top + (whole + 1) * metrics.lineSkip + 3, bottom) << "a line begins above the edge";
    EXPECT_EQ(inkIn(frame, {20, cut, 280, bottom - cut}, black).count, 0);
    EXPECT_GT(inkIn(frame, {20, cut - metrics.height, 280, metrics.height}, black).count, 0);
    // A further 150-point drag goes past the end, and the offset must stop at the content height
    // less the view's height.
    screen.drag({{160, 150}, {160, 100}, {160, 0}});
    EXPECT_NEAR(view->contentOffset().y, view->contentSize().height - height, 0.5)
        << "no further than the end";
    frame = renderer.renderImage(*screen.window);
    const Ink end = inkIn(frame, area, black);
    EXPECT_GT(end.maxY, 100 + height - TextView::kTextInset - metrics.height) << "the last line shows";
    EXPECT_FALSE(view->isEditing()) << "not editable";
}

TEST(SoftwareRenderer, FollowsViewAnimationsWhenGivenTheTime) {
    uitest::Screen screen;
    auto square = std::make_shared<View>(Rect(0, 0, 20, 20));
    square->setBackgroundColor(Color::red());
    screen.window->addSubview(square);
    // The square moves linearly from x 0 to 200 over one second. At start + 0.5 it covers 100 to
    // 120, so x 110 is red. At start + 1.5 it sits at 200 to 220.
    const double start = screen.loop.now();
    ViewAnimation::beginAnimations();
    ViewAnimation::setAnimationDuration(1.0);
    ViewAnimation::setAnimationCurve(AnimationCurve::Linear);
    square->setFrame(Rect(200, 0, 20, 20));
    ViewAnimation::commitAnimations();

    SoftwareRenderer renderer(fonts());
    Image frame(320, 480);
    // `animating` stays true while a running animation still has a later frame to show.
    EXPECT_TRUE(renderer.render(*screen.window, frame, 1.0, start + 0.5).animating);
    EXPECT_TRUE(colourAt(frame, 110, 10, 1, {255, 0, 0, 255})) << "half way at half time";
    EXPECT_FALSE(renderer.render(*screen.window, frame, 1.0, start + 1.5).animating);
    EXPECT_TRUE(colourAt(frame, 210, 10, 1, {255, 0, 0, 255}));
    // Rendering without a time draws the final model, so the same frame shows x 110 back in the
    // window's black.
    EXPECT_FALSE(renderer.render(*screen.window, frame).animating) << "without a time: the model";
    EXPECT_TRUE(colourAt(frame, 110, 10, 1, {0, 0, 0, 255}));
}

TEST(SoftwareRenderer, AMissingFontIsRefusedWithItsPath) {
    sdl_ttf::FontFiles files;
    // Only the bold font path is set, and it names a file that is not in the new scratch folder;
    // the error text must contain that path.
    files.bold = testenv::makeScratchDir("fonts") + "/NoSuchFont.ttf";
    try {
        sdl_ttf::makeTextRasterizer(files);
        FAIL() << "a missing font was accepted";
    } catch (const std::runtime_error& error) {
        EXPECT_NE(std::string(error.what()).find(files.bold), std::string::npos) << error.what();
    }
}

} // namespace

TEST(SoftwareRenderer, TheNetworkSpinnerShowsInTheKeyWindowsCornerWhileSwitchedOnWithTheStatusBar) {
    uitest::Screen screen;
    screen.window->setBackgroundColor(Color::black());
    SoftwareRenderer renderer(fonts());
    Image off(320, 480), on(320, 480), turned(320, 480);
    // With the indicator off, the black window gets no ink and no time for a change of its own.
    EXPECT_FALSE(renderer.render(*screen.window, off, 1.0, 0.0).nextChangeOnItsOwn);
    Application::sharedApplication().setNetworkActivityIndicatorVisible(true);
    // From time 0 the next step comes at 0.125, and the render at 0.25 falls two steps later.
    EXPECT_EQ(renderer.render(*screen.window, on, 1.0, 0.0).nextChangeOnItsOwn, 0.125)
        << "it spins, a step every eighth of a second";
    renderer.render(*screen.window, turned, 1.0, 0.25);
    // A plain view that is not the key window, rendered while the indicator is on, must stay free
    // of the spinner.
    View other(Rect(0, 0, 320, 480));
    const Image notKey = renderer.renderImage(other, 1.0, 0.0);
    Application::sharedApplication().setNetworkActivityIndicatorVisible(false);

    const Ink none = inkIn(off, {0, 0, 320, 480}, {0, 0, 0, 255});
    EXPECT_EQ(none.count, 0);
    const Ink spinner = inkIn(on, {0, 0, 320, 480}, {0, 0, 0, 255});
    EXPECT_GT(spinner.count, 8);
    // All of the spinner's ink must lie in the 24x24 top-right corner.
    EXPECT_GE(spinner.minX, 320 - 24);
    EXPECT_LE(spinner.maxY, 24);
    EXPECT_NE(on.rgba(308, 6).r, turned.rgba(308, 6).r) << "the bright spoke moves on";
    // Also at a clock's time of today (seconds since 2001), eight turns of which are more
    // than a 32-bit count.
    Application::sharedApplication().setNetworkActivityIndicatorVisible(true);
    // At 800000000 seconds, eight steps a second make 6.4 billion steps, more than the
    // 4,294,967,296 a 32-bit count holds.
    renderer.render(*screen.window, on, 1.0, 800000000.0);
    renderer.render(*screen.window, turned, 1.0, 800000000.25);
    Application::sharedApplication().setNetworkActivityIndicatorVisible(false);
    EXPECT_NE(on.rgba(308, 6).r, turned.rgba(308, 6).r) << "the bright spoke moves on today";
    EXPECT_EQ(inkIn(notKey, {0, 0, 320, 480}, {0, 0, 0, 255}).count, 0) << "only the key window shows it";

    // It belongs to the status bar: with the bar hidden it would cover the application's
    // buttons in that corner.
    Application::sharedApplication().setStatusBarHidden(true);
    Application::sharedApplication().setNetworkActivityIndicatorVisible(true);
    // With the status bar hidden, the renderer reports no coming change and showsNetworkActivity
    // is false, even though the indicator is switched on.
    EXPECT_FALSE(renderer.render(*screen.window, on, 1.0, 0.0).nextChangeOnItsOwn);
    EXPECT_FALSE(SoftwareRenderer::showsNetworkActivity(*screen.window));
    EXPECT_EQ(inkIn(on, {0, 0, 320, 480}, {0, 0, 0, 255}).count, 0) << "hidden with the status bar";
}

// A spinning activity indicator turns on as the clock goes, also at a clock's time of today
// (seconds since 2001), twelve turns of which are more than a 32-bit count; the renderer says
// when it moves on, so that a window draws it then and sleeps in between.
TEST(SoftwareRenderer, TheActivityIndicatorTurnsWithTheClockAndSaysWhenItMovesOn) {
    // 800000000.02 × 12 is about 9.6 billion steps, past a 32-bit count; the extra 0.02 is 0.24 of
    // a step, so the start does not fall on a step boundary.
    for (const double start : {0.0, 800000000.02}) {
        SCOPED_TRACE(start);
        testenv::ProgramState state{{.start = start}};
        View root(Rect(0, 0, 60, 60));
        root.setBackgroundColor(Color::black());
        auto spinner = std::make_shared<ActivityIndicatorView>(ActivityIndicatorViewStyle::WhiteLarge);
        spinner->setFrame(Rect(10, 10, 37, 37));
        root.addSubview(spinner);
        spinner->startAnimating();
        SoftwareRenderer renderer(fonts());
        Image first(60, 60);
        // The reported step is an absolute clock time, later than now and at most 1/12 second
        // ahead.
        const std::optional<double> step = renderer.render(root, first, 1.0, state.now()).nextChangeOnItsOwn;
        ASSERT_TRUE(step) << "a spinning wheel keeps the window drawing";
        EXPECT_GT(*step, state.now());
        EXPECT_LE(*step, state.now() + 1.0 / 12 + 1e-6) << "twelve steps a second";
        auto changedFromFirst = [&] {
            const Image now = renderer.renderImage(root, 1.0, state.now());
            int changed = 0;
            for (int y = 0; y < 60; ++y)
                for (int x = 0; x < 60; ++x)
                    changed += first.pixel(x, y) != now.pixel(x, y);
            return changed;
        };
        // The clock is run to one millisecond before the reported step, where the picture must not
        // change, and then past it, where more than 10 pixels must change.
        state.runFor(*step - state.now() - 0.001);
        EXPECT_EQ(changedFromFirst(), 0) << "still the same just before it";
        state.runFor(0.001);
        EXPECT_GT(changedFromFirst(), 10) << "the bright spokes move on";
    }
}

// What does not turn on screen keeps no window drawing: a stopped wheel, a hidden or
// transparent one, one beyond the picture or clipped away.
TEST(SoftwareRenderer, OnlyAWheelThatShowsTurningAsksToBeDrawnAgain) {
    // Each case changes the holder or the spinner after it starts animating; drawnAgain says
    // whether the render should report a time for its next change.
    testenv::ProgramState state;
    const struct {
        const char* what;
        std::function<void(View& holder, ActivityIndicatorView& spinner)> set;
        bool drawnAgain;
    } cases[] = {
        {"spinning in sight", [](View&, ActivityIndicatorView&) {}, true},
        {"stopped, shown all the same",
         [](View&, ActivityIndicatorView& spinner) {
             spinner.setHidesWhenStopped(false);
             spinner.stopAnimating();
         },
         false},
        {"its holder hidden", [](View& holder, ActivityIndicatorView&) { holder.setHidden(true); }, false},
        {"transparent", [](View&, ActivityIndicatorView& spinner) { spinner.setAlpha(0.0); }, false},
        {"beyond the picture",
         [](View&, ActivityIndicatorView& spinner) { spinner.setFrame(Rect(100, 10, 37, 37)); }, false},
        {"clipped away by its holder",
         [](View& holder, ActivityIndicatorView& spinner) {
             holder.setClipsToBounds(true);
             spinner.setFrame(Rect(30, 0, 37, 37));
         },
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        View root(Rect(0, 0, 60, 60));
        // The holder covers the left 25 points of the 60-point root. The spinner starts fully
        // inside it; moving it to x 100 puts it past the root, and moving it to x 30 puts it
        // outside a holder that clips.
        auto holder = std::make_shared<View>(Rect(0, 0, 25, 60));
        root.addSubview(holder);
        auto spinner = std::make_shared<ActivityIndicatorView>(ActivityIndicatorViewStyle::White);
        spinner->setFrame(Rect(2, 10, 20, 20));
        holder->addSubview(spinner);
        spinner->startAnimating();
        c.set(*holder, *spinner);
        SoftwareRenderer renderer(fonts());
        Image frame(60, 60);
        EXPECT_EQ(renderer.render(root, frame, 1.0, state.now()).nextChangeOnItsOwn.has_value(),
                  c.drawnAgain);
    }
}
