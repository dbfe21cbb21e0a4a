#pragma once
// Interface files: JSON descriptions of a screen's views, loaded into a view tree whose
// outlets and actions are bound by name to the file's owner.
//
// A file holds "view" (the root view) and optionally "objects" (further top-level views or
// view controllers). Each entry names its "class" and its properties; "subviews" nest. An
// entry's "outlet" stores the made object in the owner's slot of that name; a control's
// "actions" map control events ("touchUpInside", "touchDown", ...) to the owner's action
// names. Objects of registered classes that are InterfaceOwners (custom views, view
// controllers) bind the outlets and actions of the entries below them themselves; an
// action such an object does not offer goes to the next owner out, up to the file's owner.
// Images are bundle file names (imageNamed). Everything is checked: a syntax error, an
// unknown class, property, outlet, action or control event, a wrong value, an outlet set
// twice, a required outlet the file leaves unset and an image that cannot be loaded all
// throw InterfaceError naming the file and the name. See resources/interface/README.md.
// Leaves out: connections between objects other than through owners, localised variants
// of a file (texts go through localizedString), autoresizing masks.
#include "platform/graphics/Image.h"
#include "platform/ui/Control.h"
#include "platform/ui/View.h"

#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace plat {

class ViewController;

class InterfaceError : public std::runtime_error {
  public:
    // "<file>: <problem> \"<name>\"<detail>"
    InterfaceError(std::string file, std::string name, const std::string& problem,
                   const std::string& detail = {});
    const std::string& file() const { return file_; }
    const std::string& name() const { return name_; }

  private:
    std::string file_;
    std::string name_;
};

// What an owner offers an interface file: outlets (slots the loader fills) and actions.
class InterfaceBindings {
  public:
    // `slot` receives the object of the entry whose "outlet" is `name`; the file must
    // set a required outlet, and the object must be a T.
    template <class T> void outlet(const std::string& name, std::shared_ptr<T>* slot, bool required = true) {
        outlets_[name] = Outlet{required, [slot](const std::shared_ptr<Responder>& object) {
                                    auto typed = std::dynamic_pointer_cast<T>(object);
                                    if (!typed) return false;
                                    *slot = std::move(typed);
                                    return true;
                                }};
    }
    void action(const std::string& name, Control::Action action) { actions_[name] = std::move(action); }
    void action(const std::string& name, std::function<void()> action) {
        actions_[name] = [action = std::move(action)](Control&) { action(); };
    }

    // Used by the loader.
    enum class BindResult { Bound, Unknown, AlreadyBound, WrongClass };
    BindResult bindOutlet(const std::string& name, const std::shared_ptr<Responder>& object);
    const Control::Action* findAction(const std::string& name) const;
    std::vector<std::string> unboundRequiredOutlets() const;

  private:
    struct Outlet {
        bool required = true;
        std::function<bool(const std::shared_ptr<Responder>&)> assign;
        bool bound = false;
    };
    std::map<std::string, Outlet> outlets_;
    std::map<std::string, Control::Action> actions_;
};

class InterfaceOwner {
  public:
    virtual ~InterfaceOwner() = default;
    // Registers the outlets and actions an interface file may name.
    virtual void bindInterface(InterfaceBindings&) {}
    // Runs on the objects made from a file (not on the file's owner) once the whole file
    // is loaded and bound.
    virtual void awakeFromInterface() {}
};

struct LoadedInterface {
    std::shared_ptr<View> view;                      // "view", or nullptr
    std::vector<std::shared_ptr<Responder>> objects; // "objects", in file order
};

class InterfaceLoader {
  public:
    using ImageLoader = std::function<ImageRef(const std::string& name, std::string& error)>;
    using ViewFactory = std::function<std::shared_ptr<View>()>;
    using ControllerFactory = std::function<std::shared_ptr<ViewController>()>;

    // Classes the files may name beyond the built-in views and "ViewController".
    static void registerViewClass(const std::string& className, ViewFactory factory);
    static void registerControllerClass(const std::string& className, ControllerFactory factory);

    // Reads and binds the file at `path`; throws InterfaceError. Images come from
    // `images`, by default imageNamed.
    static LoadedInterface load(const std::string& path, InterfaceOwner& owner,
                                const ImageLoader& images = {});
    // The same from text already read (`file` names it in errors).
    static LoadedInterface loadText(const std::string& text, const std::string& file, InterfaceOwner& owner,
                                    const ImageLoader& images = {});

    // "<bundle>/interface/<name>.json"
    static std::string pathForInterface(const std::string& name);
};

} // namespace plat
