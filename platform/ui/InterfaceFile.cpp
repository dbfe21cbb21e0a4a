#include "platform/ui/InterfaceFile.h"

#include "platform/foundation/FileContents.h"
#include "platform/foundation/JSON.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/PropertyValue.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageNamed.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Localization.h"
#include "platform/ui/ProgressView.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TextField.h"
#include "platform/ui/TextView.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/WebView.h"

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <set>
#include <utility>
#include <variant>

namespace plat {

namespace {

using Json = PropertyValue;

constexpr double kLargestNumber = 100000;                 // points, for positions and sizes
constexpr double kLargestFont = 1000;                     // points
constexpr int kDeepestViews = 64;                         // views inside each other
constexpr size_t kLargestInterfaceFile = size_t(4) << 20; // bytes; the largest screen has a few kB

bool isInterfaceNumber(const Json& v) {
    return v.isInteger() || v.isReal();
}

double interfaceNumber(const Json& v) {
    return v.isInteger() ? double(v.asInteger()) : v.asReal();
}

std::string shortNumber(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}

std::map<std::string, InterfaceLoader::ViewFactory>& viewClasses() {
    static std::map<std::string, InterfaceLoader::ViewFactory> classes;
    return classes;
}

std::map<std::string, InterfaceLoader::ControllerFactory>& controllerClasses() {
    static std::map<std::string, InterfaceLoader::ControllerFactory> classes;
    return classes;
}

template <class E> using Names = std::vector<std::pair<const char*, E>>;

const Names<ContentMode> kContentModes = {
    {"scaleToFill", ContentMode::ScaleToFill},
    {"aspectFit", ContentMode::AspectFit},
    {"aspectFill", ContentMode::AspectFill},
    {"redraw", ContentMode::Redraw},
    {"center", ContentMode::Center},
    {"top", ContentMode::Top},
    {"bottom", ContentMode::Bottom},
    {"left", ContentMode::Left},
    {"right", ContentMode::Right},
    {"topLeft", ContentMode::TopLeft},
    {"topRight", ContentMode::TopRight},
    {"bottomLeft", ContentMode::BottomLeft},
    {"bottomRight", ContentMode::BottomRight},
};
const Names<TextAlignment> kAlignments = {
    {"left", TextAlignment::Left}, {"center", TextAlignment::Center}, {"right", TextAlignment::Right}};
const Names<ButtonType> kButtonTypes = {{"custom", ButtonType::Custom},
                                        {"roundedRect", ButtonType::RoundedRect}};
const Names<ControlState> kStates = {{"normal", ControlState::Normal},
                                     {"highlighted", ControlState::Highlighted},
                                     {"disabled", ControlState::Disabled},
                                     {"selected", ControlState::Selected}};
const Names<ControlEvent> kEvents = {
    {"touchDown", ControlEvent::TouchDown},
    {"touchDownRepeat", ControlEvent::TouchDownRepeat},
    {"touchDragInside", ControlEvent::TouchDragInside},
    {"touchDragOutside", ControlEvent::TouchDragOutside},
    {"touchUpInside", ControlEvent::TouchUpInside},
    {"touchUpOutside", ControlEvent::TouchUpOutside},
    {"touchCancel", ControlEvent::TouchCancel},
    {"valueChanged", ControlEvent::ValueChanged},
    {"editingDidBegin", ControlEvent::EditingDidBegin},
    {"editingChanged", ControlEvent::EditingChanged},
    {"editingDidEnd", ControlEvent::EditingDidEnd},
    {"editingDidEndOnExit", ControlEvent::EditingDidEndOnExit},
};
const Names<ProgressViewStyle> kProgressStyles = {{"default", ProgressViewStyle::Default},
                                                  {"bar", ProgressViewStyle::Bar}};
const Names<TextBorderStyle> kBorderStyles = {{"none", TextBorderStyle::None},
                                              {"line", TextBorderStyle::Line},
                                              {"bezel", TextBorderStyle::Bezel},
                                              {"roundedRect", TextBorderStyle::RoundedRect}};
const Names<TableViewStyle> kTableStyles = {{"plain", TableViewStyle::Plain},
                                            {"grouped", TableViewStyle::Grouped}};
const Names<Color> kColors = {
    {"clear", Color::clear()},         {"black", Color::black()},
    {"white", Color::white()},         {"red", Color::red()},
    {"green", Color::rgba(0, 1, 0)},   {"blue", Color::rgba(0, 0, 1)},
    {"yellow", Color::rgba(1, 1, 0)},  {"gray", Color::gray(0.5)},
    {"lightGray", Color::lightGray()}, {"darkGray", Color::darkGray()},
};

std::string at(const std::string& where) {
    return where.empty() ? std::string() : " (at " + where + ")";
}

// One open object of the file: the keys read from it, so unknown ones can be reported.
struct Entry {
    const Json& json;
    std::string where;
    std::set<std::string> used;

    const Json* find(const std::string& key) {
        const Json* found = json.find(key);
        if (found) used.insert(key);
        return found;
    }
    std::string path(const std::string& key) const { return where.empty() ? key : where + "." + key; }
};

// The outlets and actions that entries bind into: the file's owner, or the nearest
// object above them that owns its own. An action that owner lacks is looked for further
// out, up to the file's owner, as a button on a panel reaches the screen that shows it.
struct Scope {
    InterfaceBindings bindings;
    std::string ownerName;
    const Scope* outer = nullptr;

    const Control::Action* findAction(const std::string& name) const {
        for (const Scope* s = this; s; s = s->outer)
            if (const Control::Action* action = s->bindings.findAction(name)) return action;
        return nullptr;
    }
};

class Builder {
  public:
    Builder(std::string file, InterfaceLoader::ImageLoader images)
        : file_(std::move(file)), images_(std::move(images)) {}

    LoadedInterface build(const Json& root, InterfaceOwner& owner) {
        if (!root.isDictionary()) fail("", "expects an object at the top", "");
        Entry top{root, "", {}};
        Scope scope;
        scope.ownerName = "the file's owner";
        owner.bindInterface(scope.bindings);
        LoadedInterface result;
        if (const Json* view = top.find("view")) result.view = makeView(*view, "view", scope);
        if (const Json* objects = top.find("objects")) {
            if (!objects->isArray()) fail("objects", "expects a list", "");
            for (size_t i = 0; i < objects->asArray().size(); ++i)
                result.objects.push_back(
                    makeObject(objects->asArray()[i], "objects[" + std::to_string(i) + "]", scope));
        }
        checkUnused(top);
        checkRequired(scope, "");
        for (InterfaceOwner* made : madeOwners_)
            made->awakeFromInterface();
        return result;
    }

  private:
    [[noreturn]] void fail(const std::string& name, const std::string& problem, const std::string& where,
                           const std::string& detail = {}) const {
        throw InterfaceError(file_, name, problem, at(where) + (detail.empty() ? "" : ": " + detail));
    }

    // ---- values ----

    // Numbers are bounded so that no size or position overflows where it is drawn.
    double number(Entry& e, const Json& v, const std::string& key, double lowest = -kLargestNumber,
                  double highest = kLargestNumber) const {
        if (!isInterfaceNumber(v)) fail(key, "expects a number for", e.where);
        const double value = interfaceNumber(v);
        if (value < lowest || value > highest)
            fail(key, "expects a number from " + shortNumber(lowest) + " to " + shortNumber(highest) + " for",
                 e.where);
        return value;
    }
    int whole(Entry& e, const Json& v, const std::string& key) const {
        if (!v.isInteger() || v.asInteger() < INT32_MIN || v.asInteger() > INT32_MAX)
            fail(key,
                 "expects a whole number from " + std::to_string(INT32_MIN) + " to " +
                     std::to_string(INT32_MAX) + " for",
                 e.where);
        return int(v.asInteger());
    }
    bool boolean(Entry& e, const Json& v, const std::string& key) const {
        if (!v.isBool()) fail(key, "expects true or false for", e.where);
        return v.asBool();
    }
    std::string text(Entry& e, const Json& v, const std::string& key) const {
        if (!v.isString()) fail(key, "expects a text for", e.where);
        return v.asString();
    }
    Rect rect(Entry& e, const Json& v, const std::string& key) const {
        if (!v.isArray() || v.asArray().size() != 4 ||
            !std::all_of(v.asArray().begin(), v.asArray().end(), isInterfaceNumber))
            fail(key, "expects [x, y, width, height] for", e.where);
        const Json::Array& n = v.asArray();
        if (!std::all_of(n.begin(), n.end(),
                         [](const Json& one) { return std::abs(interfaceNumber(one)) <= kLargestNumber; }))
            fail(key, "expects [x, y, width, height] within " + shortNumber(kLargestNumber) + " for",
                 e.where);
        return Rect(interfaceNumber(n[0]), interfaceNumber(n[1]), interfaceNumber(n[2]),
                    interfaceNumber(n[3]));
    }
    template <class E> E named(Entry& e, const Json& v, const std::string& key, const Names<E>& names) const {
        const std::string value = text(e, v, key);
        for (const auto& [name, item] : names)
            if (value == name) return item;
        fail(value, "unknown " + key + " value", e.where);
    }
    Color color(Entry& e, const Json& v, const std::string& key) const {
        if (v.isString()) {
            const std::string s = v.asString();
            if (!s.empty() && s[0] == '#' && (s.size() == 7 || s.size() == 9) &&
                s.find_first_not_of("0123456789abcdefABCDEF", 1) == std::string::npos) {
                auto channel = [&](size_t i) { return std::stoi(s.substr(i, 2), nullptr, 16) / 255.0; };
                return Color::rgba(channel(1), channel(3), channel(5), s.size() == 9 ? channel(7) : 1.0);
            }
            return named(e, v, key, kColors);
        }
        const bool ok =
            v.isArray() && (v.asArray().size() == 3 || v.asArray().size() == 4) &&
            std::all_of(v.asArray().begin(), v.asArray().end(), [](const Json& n) {
                return isInterfaceNumber(n) && interfaceNumber(n) >= 0.0 && interfaceNumber(n) <= 1.0;
            });
        if (!ok)
            fail(key, "expects [red, green, blue, alpha] from 0 to 1, \"#rrggbb\" or a colour name for",
                 e.where);
        const Json::Array& c = v.asArray();
        return Color::rgba(interfaceNumber(c[0]), interfaceNumber(c[1]), interfaceNumber(c[2]),
                           c.size() == 4 ? interfaceNumber(c[3]) : 1.0);
    }
    Font font(Entry& e, const Json& v, const std::string& key) const {
        if (!v.isDictionary()) fail(key, "expects {\"size\": points, \"bold\": true or false} for", e.where);
        Entry f{v, e.path(key), {}};
        Font result = Font::systemFont(17.0);
        if (const Json* size = f.find("size")) result.size = number(f, *size, "size", 0, kLargestFont);
        if (const Json* bold = f.find("bold")) result.bold = boolean(f, *bold, "bold");
        checkUnused(f);
        return result;
    }
    ImageRef image(Entry& e, const Json& v, const std::string& key) const {
        const std::string name = text(e, v, key);
        std::string why;
        ImageRef loaded = images_ ? images_(name, why) : imageNamed(name, &why);
        if (!loaded) fail(name, "missing image", e.path(key), why);
        return loaded;
    }

    void checkUnused(Entry& e) const {
        for (const auto& [key, value] : e.json.asDictionary())
            if (!e.used.count(key) && key != "comment") fail(key, "unknown property", e.where);
    }

    // ---- outlets and actions ----

    void bindOutlet(Scope& scope, Entry& e, const std::shared_ptr<Responder>& object,
                    const std::string& className) {
        const Json* outlet = e.find("outlet");
        if (!outlet) return;
        const std::string name = text(e, *outlet, "outlet");
        switch (scope.bindings.bindOutlet(name, object)) {
        case InterfaceBindings::BindResult::Bound:
            return;
        case InterfaceBindings::BindResult::Unknown:
            fail(name, "unknown outlet", e.where, "not an outlet of " + scope.ownerName);
        case InterfaceBindings::BindResult::AlreadyBound:
            fail(name, "outlet set twice", e.where);
        case InterfaceBindings::BindResult::WrongClass:
            fail(name, "outlet of another class", e.where, "the file makes a " + className);
        }
    }

    void bindActions(Scope& scope, Entry& e, Control& control) {
        const Json* actions = e.find("actions");
        if (!actions) return;
        if (!actions->isDictionary()) fail("actions", "expects {\"event\": \"action\"} for", e.where);
        Entry a{*actions, e.path("actions"), {}};
        for (const auto& [eventName, actionName] : actions->asDictionary()) {
            a.used.insert(eventName);
            const ControlEvent event = named(a, Json(eventName), "control event", kEvents);
            const std::string name = text(a, actionName, eventName);
            const Control::Action* action = scope.findAction(name);
            if (!action) fail(name, "unknown action", a.where, "not an action of " + scope.ownerName);
            control.addAction(event, *action);
        }
    }

    void checkRequired(Scope& scope, const std::string& where) const {
        const auto missing = scope.bindings.unboundRequiredOutlets();
        if (!missing.empty())
            fail(missing.front(), "missing outlet", where, "required by " + scope.ownerName);
    }

    // ---- objects ----

    std::shared_ptr<Responder> makeObject(const Json& json, const std::string& where, Scope& scope) {
        if (json.isDictionary()) {
            const Json* cls = json.find("class");
            if (cls && cls->isString()) {
                const std::string name = cls->asString();
                if (name == "ViewController" || controllerClasses().count(name))
                    return makeController(json, where, scope, name);
            }
        }
        return makeView(json, where, scope);
    }

    std::shared_ptr<ViewController> makeController(const Json& json, const std::string& where, Scope& scope,
                                                   const std::string& className) {
        Entry e{json, where, {}};
        e.find("class");
        auto controller = className == "ViewController" ? std::make_shared<ViewController>()
                                                        : controllerClasses().at(className)();
        Scope own;
        own.ownerName = className + " at " + where;
        own.outer = &scope;
        controller->bindInterface(own.bindings);
        if (const Json* view = e.find("view")) controller->setView(makeView(*view, e.path("view"), own));
        checkRequired(own, where);
        bindOutlet(scope, e, controller, className);
        checkUnused(e);
        madeOwners_.push_back(controller.get());
        return controller;
    }

    std::shared_ptr<View> createView(Entry& e, const std::string& className) {
        if (className == "View") return std::make_shared<View>();
        if (className == "ImageView") return std::make_shared<ImageView>();
        if (className == "Label") return std::make_shared<Label>();
        if (className == "TextField") return std::make_shared<TextField>();
        if (className == "TextView") return std::make_shared<TextView>();
        if (className == "WebView") return std::make_shared<WebView>();
        if (className == "Button") {
            const Json* type = e.find("buttonType");
            return std::make_shared<Button>(type ? named(e, *type, "buttonType", kButtonTypes)
                                                 : ButtonType::Custom);
        }
        if (className == "ProgressView") {
            const Json* style = e.find("progressViewStyle");
            return std::make_shared<ProgressView>(
                style ? named(e, *style, "progressViewStyle", kProgressStyles) : ProgressViewStyle::Default);
        }
        if (className == "TableView") {
            const Json* style = e.find("style");
            return std::make_shared<TableView>(Rect(), style ? named(e, *style, "style", kTableStyles)
                                                             : TableViewStyle::Plain);
        }
        auto custom = viewClasses().find(className);
        if (custom != viewClasses().end()) return custom->second();
        return nullptr;
    }

    std::shared_ptr<View> makeView(const Json& json, const std::string& where, Scope& scope, int depth = 0) {
        if (!json.isDictionary()) fail("", "expects an object for a view", where);
        if (depth > kDeepestViews)
            fail("subviews", "nested more than " + std::to_string(kDeepestViews) + " views deep in", where);
        Entry e{json, where, {}};
        const Json* cls = e.find("class");
        if (!cls) fail("class", "missing property", where);
        const std::string className = text(e, *cls, "class");
        std::shared_ptr<View> view = createView(e, className);
        if (!view) fail(className, "unknown class", where);

        // A view that owns outlets binds the entries below it.
        Scope* inner = &scope;
        Scope own;
        if (auto* owner = dynamic_cast<InterfaceOwner*>(view.get())) {
            own.ownerName = className + " at " + where;
            own.outer = &scope;
            owner->bindInterface(own.bindings);
            inner = &own;
            madeOwners_.push_back(owner);
        }
        applyView(e, *view);
        if (auto* imageView = dynamic_cast<ImageView*>(view.get())) applyImageView(e, *imageView);
        if (auto* label = dynamic_cast<Label*>(view.get())) applyLabel(e, *label);
        if (auto* button = dynamic_cast<Button*>(view.get())) applyButton(e, *button);
        if (auto* progress = dynamic_cast<ProgressView*>(view.get())) applyProgress(e, *progress);
        if (auto* field = dynamic_cast<TextField*>(view.get())) applyTextField(e, *field);
        if (auto* textView = dynamic_cast<TextView*>(view.get())) applyTextView(e, *textView);
        if (auto* table = dynamic_cast<TableView*>(view.get())) applyTable(e, *table);
        if (auto* content = dynamic_cast<TextContent*>(view.get()))
            applyText(e, *content, !dynamic_cast<TextField*>(view.get()));
        if (auto* control = dynamic_cast<Control*>(view.get())) {
            if (const Json* v = e.find("enabled")) control->setEnabled(boolean(e, *v, "enabled"));
            if (const Json* v = e.find("selected")) control->setSelected(boolean(e, *v, "selected"));
            bindActions(scope, e, *control);
        }
        if (const Json* subviews = e.find("subviews")) {
            if (!subviews->isArray()) fail("subviews", "expects a list for", where);
            for (size_t i = 0; i < subviews->asArray().size(); ++i)
                view->addSubview(makeView(subviews->asArray()[i],
                                          e.path("subviews[" + std::to_string(i) + "]"), *inner, depth + 1));
        }
        if (inner != &scope) checkRequired(own, where);
        bindOutlet(scope, e, view, className);
        checkUnused(e);
        return view;
    }

    void applyView(Entry& e, View& view) {
        if (const Json* v = e.find("frame")) view.setFrame(rect(e, *v, "frame"));
        if (const Json* v = e.find("hidden")) view.setHidden(boolean(e, *v, "hidden"));
        if (const Json* v = e.find("alpha")) view.setAlpha(number(e, *v, "alpha", 0, 1));
        if (const Json* v = e.find("tag")) view.setTag(whole(e, *v, "tag"));
        if (const Json* v = e.find("backgroundColor"))
            view.setBackgroundColor(color(e, *v, "backgroundColor"));
        if (const Json* v = e.find("opaque")) view.setOpaque(boolean(e, *v, "opaque"));
        if (const Json* v = e.find("clipsToBounds")) view.setClipsToBounds(boolean(e, *v, "clipsToBounds"));
        if (const Json* v = e.find("contentMode"))
            view.setContentMode(named(e, *v, "contentMode", kContentModes));
        if (const Json* v = e.find("userInteractionEnabled"))
            view.setUserInteractionEnabled(boolean(e, *v, "userInteractionEnabled"));
        if (const Json* v = e.find("multipleTouchEnabled"))
            view.setMultipleTouchEnabled(boolean(e, *v, "multipleTouchEnabled"));
    }

    void applyImageView(Entry& e, ImageView& view) {
        if (const Json* v = e.find("image")) view.setImage(image(e, *v, "image"));
    }

    // Field text is the user's own; every other text goes through the string table.
    void applyText(Entry& e, TextContent& content, bool localized) {
        if (const Json* v = e.find("text")) {
            const std::string value = text(e, *v, "text");
            content.setText(localized ? localizedString(value) : value);
        }
        if (const Json* v = e.find("font")) content.setFont(font(e, *v, "font"));
        if (const Json* v = e.find("textColor")) content.setTextColor(color(e, *v, "textColor"));
        if (const Json* v = e.find("textAlignment"))
            content.setTextAlignment(named(e, *v, "textAlignment", kAlignments));
    }

    void applyLabel(Entry& e, Label& label) {
        if (const Json* v = e.find("numberOfLines")) label.setNumberOfLines(whole(e, *v, "numberOfLines"));
    }

    void applyButton(Entry& e, Button& button) {
        if (const Json* v = e.find("font")) button.setTitleFont(font(e, *v, "font"));
        const Json* states = e.find("states");
        if (!states) return;
        if (!states->isDictionary()) fail("states", "expects {\"normal\": {...}, ...} for", e.where);
        Entry all{*states, e.path("states"), {}};
        for (const auto& [stateName, looks] : states->asDictionary()) {
            all.used.insert(stateName);
            const ControlState state = named(all, Json(stateName), "control state", kStates);
            if (!looks.isDictionary()) fail(stateName, "expects an object for", all.where);
            Entry s{looks, all.path(stateName), {}};
            if (const Json* v = s.find("title"))
                button.setTitle(localizedString(text(s, *v, "title")), state);
            if (const Json* v = s.find("titleColor")) button.setTitleColor(color(s, *v, "titleColor"), state);
            if (const Json* v = s.find("image")) button.setImage(image(s, *v, "image"), state);
            if (const Json* v = s.find("backgroundImage"))
                button.setBackgroundImage(image(s, *v, "backgroundImage"), state);
            checkUnused(s);
        }
    }

    void applyProgress(Entry& e, ProgressView& progress) {
        if (const Json* v = e.find("progress"))
            progress.setProgress(static_cast<float>(number(e, *v, "progress", 0, 1)));
    }

    void applyTextField(Entry& e, TextField& field) {
        if (const Json* v = e.find("placeholder"))
            field.setPlaceholder(localizedString(text(e, *v, "placeholder")));
        if (const Json* v = e.find("secureTextEntry"))
            field.setSecureTextEntry(boolean(e, *v, "secureTextEntry"));
        if (const Json* v = e.find("borderStyle"))
            field.setBorderStyle(named(e, *v, "borderStyle", kBorderStyles));
    }

    void applyTextView(Entry& e, TextView& view) {
        if (const Json* v = e.find("editable")) view.setEditable(boolean(e, *v, "editable"));
    }

    void applyTable(Entry& e, TableView& table) {
        if (const Json* v = e.find("rowHeight"))
            table.setRowHeight(number(e, *v, "rowHeight", 0, kLargestNumber));
    }

    std::string file_;
    InterfaceLoader::ImageLoader images_;
    std::vector<InterfaceOwner*> madeOwners_;
};

} // namespace

InterfaceError::InterfaceError(std::string file, std::string name, const std::string& problem,
                               const std::string& detail)
    : std::runtime_error(file + ": " + problem + (name.empty() ? std::string() : " \"" + name + "\"") +
                         detail),
      file_(std::move(file)), name_(std::move(name)) {}

InterfaceBindings::BindResult InterfaceBindings::bindOutlet(const std::string& name,
                                                            const std::shared_ptr<Responder>& object) {
    auto it = outlets_.find(name);
    if (it == outlets_.end()) return BindResult::Unknown;
    if (it->second.bound) return BindResult::AlreadyBound;
    if (!it->second.assign(object)) return BindResult::WrongClass;
    it->second.bound = true;
    return BindResult::Bound;
}

const Control::Action* InterfaceBindings::findAction(const std::string& name) const {
    auto it = actions_.find(name);
    return it == actions_.end() ? nullptr : &it->second;
}

std::vector<std::string> InterfaceBindings::unboundRequiredOutlets() const {
    std::vector<std::string> names;
    for (const auto& [name, outlet] : outlets_)
        if (outlet.required && !outlet.bound) names.push_back(name);
    return names;
}

void InterfaceLoader::registerViewClass(const std::string& className, ViewFactory factory) {
    viewClasses()[className] = std::move(factory);
}

void InterfaceLoader::registerControllerClass(const std::string& className, ControllerFactory factory) {
    controllerClasses()[className] = std::move(factory);
}

LoadedInterface InterfaceLoader::load(const std::string& path, InterfaceOwner& owner,
                                      const ImageLoader& images) {
    int error = 0;
    const std::optional<std::string> text =
        readRegularFile(path, kLargestInterfaceFile, &error, Links::Followed);
    if (!text)
        throw InterfaceError(path, "",
                             error == EFBIG
                                 ? "the interface file " + describeReadFault(error, kLargestInterfaceFile)
                                 : std::string("cannot read the interface file"));
    return loadText(*text, path, owner, images);
}

LoadedInterface InterfaceLoader::loadText(const std::string& text, const std::string& file,
                                          InterfaceOwner& owner, const ImageLoader& images) {
    // A number JSON cannot hold and nesting too deep are named by the key they stand under.
    JSONReadError error;
    std::optional<Json> root = parseJSON(text, error);
    if (!root) {
        std::string key;
        for (const auto& step : error.path)
            if (const auto* name = std::get_if<std::string>(&step)) key = *name;
        switch (error.kind) {
        case JSONReadError::Kind::Syntax:
            throw InterfaceError(file, "", "syntax error", ": " + error.message);
        case JSONReadError::Kind::Value:
            throw InterfaceError(file, key, "bad value for", ": " + error.message);
        case JSONReadError::Kind::TooDeep:
            throw InterfaceError(file, key, error.message + " at");
        }
    }
    return Builder(file, images).build(*root, owner);
}

std::string InterfaceLoader::pathForInterface(const std::string& name) {
    return Paths::appendPathComponent(Paths::appendPathComponent(Paths::bundleDirectory(), "interface"),
                                      name + ".json");
}

} // namespace plat
