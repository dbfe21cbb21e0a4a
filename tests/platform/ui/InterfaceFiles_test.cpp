/*
 * Loads JSON interface files into view trees and binds their outlets and actions to an owner
 * object. It also covers images read from the bundle directory, registered view classes, and view
 * controllers whose views load lazily, unload and reload. Bundle gives each test a scratch bundle
 * on fresh program-wide state, writing files where InterfaceLoader::pathForInterface looks for
 * them, so a controller that loads by name finds them. PanelController is the owner the test files
 * are written for; its load, unload and tap counters let tests follow its lifecycle. The error
 * cases check that each message starts with the file's path and the expected text, and that a
 * failed load leaves no view.
 */
#include "platform/foundation/Paths.h"
#include "platform/graphics/ImageCodec.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/InterfaceFile.h"
#include "platform/ui/Label.h"
#include "platform/ui/ProgressView.h"
#include "platform/ui/ViewController.h"
#include "tests/platform/ui/ScreenFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>

using namespace plat;
using uitest::Screen;

namespace {

// Parent folders are created first because the stream will not create them. The temporary stream
// is closed at the end of the statement, so the file is complete before the function returns; a
// failed write is not reported.
void writeFile(const std::string& path, const std::string& text) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path) << text;
}

// A bundle folder of its own for each test, with the interface files it writes, on fresh
// program-wide state.
struct Bundle {
    // Declared before dir and therefore constructed first, so the fresh state exists before the
    // scratch folder is made and set as the bundle.
    testenv::ProgramState state;
    std::string dir = testenv::makeScratchDir("bundle");
    // Later interface and image names resolve inside this folder.
    Bundle() { Paths::setBundleDirectory(dir); }
    std::string write(const std::string& name, const std::string& json) const {
        // Returns the full path so tests can match it against the file named in error messages.
        const std::string path = InterfaceLoader::pathForInterface(name);
        writeFile(path, json);
        return path;
    }
};

// The owner the test files are written for.
class PanelController : public ViewController {
  public:
    // The default name matches the file the tests write; the error tests pass "Broken" or "Absent"
    // so that view() loads that file instead.
    explicit PanelController(std::string nib = "PanelViewController") : ViewController(std::move(nib)) {}
    std::shared_ptr<Label> statusLabel;
    std::shared_ptr<Button> okButton;
    std::shared_ptr<View> badge;
    int loads = 0;
    int unloads = 0;
    int taps = 0;

    // Names every outlet and action the file may use. An outlet or action the file names that is
    // not listed here is an error, and so is a required outlet the file leaves unset.
    void bindInterface(InterfaceBindings& bindings) override {
        bindings.outlet("statusLabel", &statusLabel);
        bindings.outlet("okButton", &okButton);
        // false makes the outlet optional: kPanel has no badge, loading still succeeds, and badge
        // stays null.
        bindings.outlet("badge", &badge, false);
        bindings.action("okTapped", [this] { ++taps; });
    }
    void viewDidLoad() override { ++loads; }
    // Dropping the outlets lets the unloaded view's subviews go; the presentation test checks that
    // okButton is null after the unload.
    void viewDidUnload() override {
        ++unloads;
        statusLabel.reset();
        okButton.reset();
        badge.reset();
    }
};

// The hidden label has tag 7 and the button defines only normal and disabled looks; the assertions
// below depend on both.
const char* kPanel = R"({
  "view": { "class": "View", "frame": [0, 0, 320, 480], "backgroundColor": "#004c00",
    "subviews": [
      { "class": "Label", "outlet": "statusLabel", "frame": [10, 20, 300, 30], "text": "Ready",
        "font": { "size": 20, "bold": true }, "textColor": [0.54, 0.004, 0.004], "textAlignment": "center",
        "tag": 7, "hidden": true },
      { "class": "Button", "outlet": "okButton", "frame": [100, 200, 120, 44], "contentMode": "aspectFit",
        "states": { "normal": { "title": "OK", "titleColor": "black" }, "disabled": { "title": "Wait" } },
        "actions": { "touchUpInside": "okTapped" } }
    ] } })";

TEST(InterfaceFiles, BuildsTheTreeAndBindsOutletsAndActions) {
    Bundle bundle;
    bundle.write("PanelViewController", kPanel);
    PanelController owner;
    LoadedInterface loaded =
        InterfaceLoader::load(InterfaceLoader::pathForInterface("PanelViewController"), owner);
    ASSERT_TRUE(loaded.view);
    // The hex green component 4c is 76, so the colour is 76/255 green.
    EXPECT_EQ(loaded.view->backgroundColor(), Color::rgba(0, 76 / 255.0, 0));
    ASSERT_EQ(loaded.view->subviews().size(), 2u);
    ASSERT_TRUE(owner.statusLabel && owner.okButton);
    EXPECT_EQ(owner.statusLabel.get(), loaded.view->subviews()[0].get());
    EXPECT_EQ(owner.statusLabel->text(), "Ready");
    EXPECT_EQ(owner.statusLabel->font(), Font::boldSystemFont(20));
    EXPECT_EQ(owner.statusLabel->textAlignment(), TextAlignment::Center);
    EXPECT_TRUE(owner.statusLabel->isHidden());
    EXPECT_EQ(loaded.view->viewWithTag(7), owner.statusLabel.get());
    EXPECT_EQ(owner.okButton->frame(), Rect(100, 200, 120, 44));
    EXPECT_EQ(owner.okButton->contentMode(), ContentMode::AspectFit);
    EXPECT_EQ(owner.okButton->currentTitle(), "OK");
    owner.okButton->setEnabled(false);
    // Disabled has its own title in the file, so disabling switches to "Wait".
    EXPECT_EQ(owner.okButton->currentTitle(), "Wait");
    owner.okButton->setEnabled(true);
    // The file defines no highlighted look, so the button falls back to the normal title and
    // colour.
    owner.okButton->setHighlighted(true); // no highlighted looks: the normal state's
    EXPECT_EQ(owner.okButton->currentTitle(), "OK");
    EXPECT_EQ(owner.okButton->currentTitleColor(), Color::black());
    owner.okButton->setHighlighted(false);
    // Fires the action bound through "touchUpInside": "okTapped", which reaches the owner's
    // counter.
    owner.okButton->sendActions(ControlEvent::TouchUpInside);
    EXPECT_EQ(owner.taps, 1);
    EXPECT_FALSE(owner.badge); // optional, absent
}

// Views each holding the next, `depth` deep.
std::string nested(int depth) {
    // Builds depth wrapping Views around one leaf, so nested(2) gives three Views, each inside the
    // one before.
    std::string text;
    for (int i = 0; i < depth; ++i)
        text += R"({ "class": "View", "subviews": [ )";
    text += R"({ "class": "View" })";
    for (int i = 0; i < depth; ++i)
        text += " ] }";
    return text;
}

TEST(InterfaceFiles, BadFilesNameTheFileAndTheProblem) {
    const std::string okButton =
        R"({ "class": "Button", "outlet": "okButton", "actions": { "touchUpInside": "okTapped" } })";
    const std::string label = R"({ "class": "Label", "outlet": "statusLabel" })";
    // Builds a valid panel with both required outlets and appends extra to its subviews, so each
    // case holds a single fault, located at view.subviews[2].
    auto file = [&](const std::string& extra) {
        return R"({ "view": { "class": "View", "subviews": [ )" + label + ", " + okButton + extra + " ] } }";
    };
    struct Case {
        const char* name;
        std::string json;
        // Compared as a prefix, so only the start of the message has to match.
        std::string expected; // follows "<path>: "
    };
    // The two depth cases fail at different stages. 20000 levels trip the parser's limit of 256
    // before any view is built, while 70 parse but exceed the limit of 64 views. Likewise 1e999
    // cannot be read as a number at all, while 1e300 reads but fails the 100000 frame bound.
    const Case cases[] = {
        {"syntax error", R"({ "view": { "class": "View", } })", "syntax error: parse error at line 1"},
        {"truncated", R"({ "view": { "class": "View")", "syntax error"},
        {"unknown outlet", file(R"(, { "class": "View", "outlet": "nope" })"),
         "unknown outlet \"nope\" (at view.subviews[2])"},
        {"missing outlet", R"({ "view": { "class": "View", "subviews": [ )" + label + " ] } }",
         "missing outlet \"okButton\""},
        {"missing image", file(R"(, { "class": "ImageView", "image": "gone.png" })"),
         "missing image \"gone.png\" (at view.subviews[2].image): no such file "},
        {"unknown action",
         R"({ "view": { "class": "View", "subviews": [ )" + label +
             R"(, { "class": "Button", "outlet": "okButton", "actions": { "touchUpInside": "explode" } } ] } })",
         "unknown action \"explode\""},
        {"unknown control event",
         R"({ "view": { "class": "View", "subviews": [ )" + label +
             R"(, { "class": "Button", "outlet": "okButton", "actions": { "touchUp": "okTapped" } } ] } })",
         "unknown control event value \"touchUp\""},
        {"unknown class", file(R"(, { "class": "Sprocket" })"), "unknown class \"Sprocket\""},
        {"unknown property", file(R"(, { "class": "View", "colour": "red" })"),
         "unknown property \"colour\""},
        {"outlet of another class",
         R"({ "view": { "class": "View", "subviews": [ { "class": "Button", "outlet": "statusLabel" }, )" +
             okButton + " ] } }",
         "outlet of another class \"statusLabel\""},
        {"outlet set twice", file(", " + label), "outlet set twice \"statusLabel\""},
        {"bad frame", file(R"(, { "class": "View", "frame": [0, 0, 10] })"),
         "expects [x, y, width, height] for \"frame\""},
        {"bad colour", file(R"(, { "class": "View", "backgroundColor": [2, 0, 0] })"),
         "expects [red, green, blue, alpha] from 0 to 1"},
        // Values that would overflow the stack, a number or a drawing.
        {"subviews 20000 deep", file(", " + nested(20000)),
         "nested more than 256 levels deep at \"subviews\""},
        {"subviews 70 deep", file(", " + nested(70)),
         "nested more than 64 views deep in \"subviews\" (at view.subviews[2].subviews[0]"},
        {"a number JSON cannot hold", file(R"(, { "class": "View", "frame": [0, 0, 1e999, 1] })"),
         "bad value for \"frame\": number overflow parsing '1e999'"},
        {"a frame too large to draw", file(R"(, { "class": "View", "frame": [0, 0, 1e300, 1] })"),
         "expects [x, y, width, height] within 100000 for \"frame\""},
        {"a tag past int", file(R"(, { "class": "View", "tag": 18446744073709551615 })"),
         "expects a whole number from -2147483648 to 2147483647 for \"tag\""},
        {"a negative tag past int", file(R"(, { "class": "View", "tag": -2147483649 })"),
         "expects a whole number from -2147483648 to 2147483647 for \"tag\""},
        {"a font too large", file(R"(, { "class": "Label", "font": { "size": 1e9 } })"),
         "expects a number from 0 to 1000 for \"size\" (at view.subviews[2].font)"},
        {"alpha past 1", file(R"(, { "class": "View", "alpha": 2 })"),
         "expects a number from 0 to 1 for \"alpha\""},
    };
    // One bundle serves every case; each write overwrites the same "Broken" file.
    Bundle bundle;
    for (const Case& c : cases) {
        const std::string path = bundle.write("Broken", c.json);
        // A fresh owner for each case keeps one case's bindings from affecting the next.
        PanelController owner("Broken");
        try {
            // view() loads the file lazily, and the load is where the error is thrown.
            owner.view();
            ADD_FAILURE() << c.name << ": loaded";
        } catch (const InterfaceError& e) {
            const std::string message = e.what();
            EXPECT_EQ(e.file(), path) << c.name;
            // rfind with position 0 returns 0 only when the message starts with the given prefix.
            EXPECT_EQ(message.rfind(path + ": " + c.expected, 0), 0u)
                << c.name << "\n  got:      " << message << "\n  expected: " << path << ": " << c.expected;
        }
        // A failed load must leave the controller without a view.
        EXPECT_FALSE(owner.isViewLoaded()) << c.name;
    }
}

TEST(InterfaceFiles, UnreadableFile) {
    Bundle bundle;
    // No file is written for "Absent", so the load fails on reading rather than on parsing.
    PanelController owner("Absent");
    try {
        owner.view();
        ADD_FAILURE() << "loaded";
    } catch (const InterfaceError& e) {
        EXPECT_EQ(std::string(e.what()),
                  InterfaceLoader::pathForInterface("Absent") + ": cannot read the interface file");
    }
}

TEST(InterfaceFiles, ImagesComeFromTheBundle) {
    Bundle bundle;
    Image red(4, 2);
    // A 4 by 2 image has 8 pixels, all set to opaque red.
    std::fill(red.mutablePixels(), red.mutablePixels() + 8, packPixel(Rgba{255, 0, 0, 255}));
    writePngFile(red, bundle.dir + "/RecButton1.png");
    // Starts like a PNG, but the rest is not image data, so decoding fails.
    writeFile(bundle.dir + "/broken.png", "\x89PNG\r\n\x1a\n but not really");

    // A plain InterfaceOwner rather than a controller, loaded directly with InterfaceLoader::load.
    struct Owner : InterfaceOwner {
        std::shared_ptr<ImageView> picture;
        std::shared_ptr<Button> button;
        void bindInterface(InterfaceBindings& b) override {
            b.outlet("picture", &picture);
            b.outlet("button", &button);
        }
    } owner;
    const std::string good = bundle.write("Pictures", R"({ "view": { "class": "View", "subviews": [
        { "class": "ImageView", "outlet": "picture", "image": "RecButton1.png" },
        { "class": "Button", "outlet": "button", "states": { "normal": { "backgroundImage": "RecButton1.png" } } } ] } })");
    InterfaceLoader::load(good, owner);
    ASSERT_TRUE(owner.picture->image());
    EXPECT_EQ(owner.picture->image()->width(), 4);
    EXPECT_EQ(owner.picture->image()->pixels()[0], packPixel(Rgba{255, 0, 0, 255}));
    // Both uses of the same name get the same image object.
    EXPECT_EQ(owner.button->currentBackgroundImage(), owner.picture->image()); // decoded once, shared

    const std::string bad =
        bundle.write("Broken", R"({ "view": { "class": "ImageView", "image": "broken.png" } })");
    try {
        InterfaceLoader::load(bad, owner);
        ADD_FAILURE() << "loaded";
    } catch (const InterfaceError& e) {
        const std::string message = e.what();
        const std::string prefix = bad + ": missing image \"broken.png\" (at view.image): ";
        EXPECT_EQ(message.rfind(prefix, 0), 0u) << message;
        // After the fixed prefix, the message carries the full path of the broken image, and
        // e.name() gives the name as written in the file.
        EXPECT_NE(message.find(bundle.dir + "/broken.png", prefix.size()), std::string::npos) << message;
        EXPECT_EQ(e.name(), "broken.png");
    }
}

// A registered view class with outlets of its own, as the sharing panels have.
class UploadForm : public View, public InterfaceOwner {
  public:
    // Bound through the form's own bindInterface when the form is built from a file, not through
    // the file's owner.
    std::shared_ptr<Label> caption;
    int awakened = 0;
    void bindInterface(InterfaceBindings& bindings) override { bindings.outlet("caption", &caption); }
    // Counted so the test can check the hook runs exactly once per load.
    void awakeFromInterface() override { ++awakened; }
};

TEST(InterfaceFiles, RegisteredClassesBindTheirOwnOutlets) {
    // Maps the class name used in JSON to a factory, so files can create this type.
    InterfaceLoader::registerViewClass("UploadForm", [] { return std::make_shared<UploadForm>(); });
    struct Owner : InterfaceOwner {
        std::shared_ptr<UploadForm> form;
        std::shared_ptr<ViewController> about;
        void bindInterface(InterfaceBindings& b) override {
            b.outlet("form", &form);
            b.outlet("about", &about);
        }
    } owner;
    // A top-level "objects" list in place of "view", so the result has no root view, only the
    // listed objects.
    const char* json = R"({
      "objects": [
        { "class": "UploadForm", "outlet": "form", "subviews": [ { "class": "Label", "outlet": "caption" } ] },
        { "class": "ViewController", "outlet": "about", "view": { "class": "View", "frame": [0, 0, 768, 1024] } }
      ] })";
    // loadText takes the JSON directly; the second argument is the name used in error messages.
    LoadedInterface loaded = InterfaceLoader::loadText(json, "Objects.json", owner);
    EXPECT_FALSE(loaded.view);
    ASSERT_EQ(loaded.objects.size(), 2u);
    ASSERT_TRUE(owner.form && owner.form->caption);
    // caption is added as a subview of the form and bound to the form's outlet.
    EXPECT_EQ(owner.form->caption->superview(), owner.form.get());
    EXPECT_EQ(owner.form->awakened, 1);
    ASSERT_TRUE(owner.about && owner.about->isViewLoaded());
    // The ViewController entry builds its view from the nested "view" and counts as loaded.
    EXPECT_EQ(owner.about->viewIfLoaded()->frame().size, Size({768, 1024}));

    // A button on the form sends what the form does not offer to the file's owner.
    struct ActionOwner : InterfaceOwner {
        std::shared_ptr<UploadForm> form;
        int closes = 0;
        void bindInterface(InterfaceBindings& b) override {
            b.outlet("form", &form);
            b.action("closeForm", [this] { ++closes; });
        }
    } actionOwner;
    struct FormWithClose : UploadForm {
        std::shared_ptr<Button> close;
        void bindInterface(InterfaceBindings& b) override {
            // Calls the base first, so caption still binds alongside close.
            UploadForm::bindInterface(b);
            b.outlet("close", &close);
        }
    };
    InterfaceLoader::registerViewClass("FormWithClose", [] { return std::make_shared<FormWithClose>(); });
    // closeForm is not among the form's actions, so it binds to the action of the same name on
    // actionOwner.
    InterfaceLoader::loadText(R"({ "objects": [ { "class": "FormWithClose", "outlet": "form", "subviews": [
        { "class": "Label", "outlet": "caption" },
        { "class": "Button", "outlet": "close", "actions": { "touchUpInside": "closeForm" } } ] } ] })",
                              "Actions.json", actionOwner);
    auto* withClose = dynamic_cast<FormWithClose*>(actionOwner.form.get());
    ASSERT_TRUE(withClose && withClose->close);
    withClose->close->sendActions(ControlEvent::TouchUpInside);
    EXPECT_EQ(actionOwner.closes, 1);
    // An action that neither the form nor the owner offers fails the whole load.
    EXPECT_THROW(InterfaceLoader::loadText(R"({ "objects": [ { "class": "FormWithClose", "outlet": "form",
        "subviews": [ { "class": "Label", "outlet": "caption" },
        { "class": "Button", "outlet": "close", "actions": { "touchUpInside": "nobodysAction" } } ] } ] })",
                                           "Unknown.json", actionOwner),
                 InterfaceError);

    // The form's own outlet is its business: the file's owner has no "caption".
    const char* misplaced = R"({ "view": { "class": "Label", "outlet": "caption" } })";
    // caption is not inside a form here, so it binds against owner, which has no such outlet.
    EXPECT_THROW(InterfaceLoader::loadText(misplaced, "Misplaced.json", owner), InterfaceError);
}

TEST(ViewControllers, ViewLoadsLazilyUnloadsWhenCoveredAndReloadsWhenShown) {
    Bundle bundle;
    bundle.write("PanelViewController", kPanel);
    Screen screen;
    auto panel = std::make_shared<PanelController>();
    EXPECT_FALSE(panel->isViewLoaded());
    // Becoming the root controller puts the view in the window, which loads it.
    screen.window->setRootViewController(panel);
    ASSERT_TRUE(panel->isViewLoaded());
    EXPECT_EQ(panel->loads, 1);
    // The tap lands on the loaded button and reaches the action bound from the file.
    screen.tap(Screen::centreOf(*panel->okButton));
    EXPECT_EQ(panel->taps, 1);

    // On screen, a memory warning leaves the view alone.
    Screen::app().receiveMemoryWarning();
    // The view is in the window, so the warning leaves it loaded.
    EXPECT_TRUE(panel->isViewLoaded());
    EXPECT_EQ(panel->unloads, 0);

    // Covered by a full-screen modal screen, the view leaves the window and a warning drops it.
    auto cover = std::make_shared<ViewController>();
    // A full-screen modal takes the presenter's view out of the window, and from then on a memory
    // warning may drop it.
    panel->presentModalViewController(cover, false);
    EXPECT_EQ(panel->modalViewController(), cover.get());
    EXPECT_EQ(cover->parentViewController(), panel.get());
    EXPECT_EQ(panel->viewIfLoaded()->window(), nullptr);
    EXPECT_EQ(cover->viewIfLoaded()->window(), screen.window.get());
    Screen::app().receiveMemoryWarning();
    EXPECT_FALSE(panel->isViewLoaded());
    EXPECT_EQ(panel->unloads, 1);
    EXPECT_FALSE(panel->okButton);
    // The cover is the view in the window, so the same warning keeps it.
    EXPECT_TRUE(cover->isViewLoaded()); // on screen

    // Dismissal shows the presenter again: loaded anew, in its old place, working.
    cover->dismissModalViewController(false);
    ASSERT_TRUE(panel->isViewLoaded());
    // Dismissal needs the view again, so it is rebuilt from the file; loads rises to 2.
    EXPECT_EQ(panel->loads, 2);
    EXPECT_EQ(panel->viewIfLoaded()->superview(), screen.window.get());
    EXPECT_EQ(screen.window->subviews().front().get(), panel->viewIfLoaded());
    // The rebuilt view takes the old place and is the window's only subview.
    EXPECT_EQ(screen.window->subviews().size(), 1u);
    EXPECT_EQ(panel->modalViewController(), nullptr);
    screen.tap(Screen::centreOf(*panel->okButton));
    EXPECT_EQ(panel->taps, 2);

    // The test hook drops the view at once; asking for it loads it again.
    panel->unloadView();
    EXPECT_EQ(panel->unloads, 2);
    // view() after the unload rebuilds it. The new view is in no window, and loads reaches 3.
    EXPECT_EQ(panel->view()->superview(), nullptr);
    EXPECT_EQ(panel->loads, 3);
}

TEST(ViewControllers, TabletFormSheetLeavesThePresenterOnScreen) {
    Bundle bundle;
    bundle.write("PanelViewController", kPanel);
    Screen screen(true);
    auto panel = std::make_shared<PanelController>();
    screen.window->setRootViewController(panel);
    auto sheet = std::make_shared<ViewController>();
    sheet->setModalPresentationStyle(ModalPresentationStyle::FormSheet);
    panel->presentModalViewController(sheet, true);
    EXPECT_EQ(sheet->viewIfLoaded()->frame(), Rect(114, 202, 540, 620));
    // A form sheet keeps the presenter in the window, so the warning below does not unload it.
    EXPECT_EQ(panel->viewIfLoaded()->window(), screen.window.get());
    Screen::app().receiveMemoryWarning();
    EXPECT_EQ(panel->unloads, 0);
    // The dimming view behind the sheet keeps touches from the screen underneath.
    screen.tap(Screen::centreOf(*panel->okButton));
    // The tap lands on the dimming view, not the button, so no action runs.
    EXPECT_EQ(panel->taps, 0);
    panel->dismissModalViewController(true);
    // After dismissal the window holds only the panel's view again, and the next tap reaches the
    // button.
    EXPECT_EQ(screen.window->subviews().size(), 1u);
    screen.tap(Screen::centreOf(*panel->okButton));
    EXPECT_EQ(panel->taps, 1);
}

} // namespace
