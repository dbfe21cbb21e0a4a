#pragma once
// View controllers: own one screen's root view, load it lazily from an interface file, and
// present other controllers modally.
//
// Gives: the view made on first use (from "<bundle>/interface/<nibName>.json" with this
// controller as the file's owner, or a plain full-screen view without a file), then
// viewDidLoad; the appearance calls; memory warnings: a loaded view that is not in a window
// (another screen covers it) is dropped, then viewDidUnload, and made again the next time
// the view is asked for; modal presentation and dismissal (full screen on the phone; form
// and page sheets centred on the tablet, animated or not, dismissal with a completion), during which a
// covered presenter's view leaves the window; portrait as the only orientation unless a subclass says
// otherwise; the responder chain from the root view through the controller to the view's superview.
// Controllers live in std::shared_ptr; a presenter owns what it presents.
// Leaves out: navigation and tab bar controllers, child controllers, storyboards, rotation.
#include "platform/ui/InterfaceFile.h"
#include "platform/ui/Orientation.h"
#include "platform/ui/Responder.h"
#include "platform/ui/View.h"

#include "platform/foundation/NotificationCenter.h"

#include <functional>
#include <memory>
#include <string>

namespace plat {

enum class ModalPresentationStyle { FullScreen, PageSheet, FormSheet, CurrentContext };
enum class ModalTransitionStyle { CoverVertical, FlipHorizontal, CrossDissolve, PartialCurl };

class ViewController : public Responder,
                       public InterfaceOwner,
                       public std::enable_shared_from_this<ViewController> {
  public:
    // `nibName` names the interface file without ".json"; empty for a plain view.
    explicit ViewController(std::string nibName = {});
    ~ViewController() override;

    const std::string& nibName() const { return nibName_; }

    // The root view, loaded now if needed (throws InterfaceError for a bad file).
    std::shared_ptr<View> view();
    View* viewIfLoaded() const { return view_.get(); }
    bool isViewLoaded() const { return view_ != nullptr; }
    void setView(std::shared_ptr<View> view);

    // Makes the view; the default reads the interface file (or makes a plain view).
    virtual void loadView();
    virtual void viewDidLoad() {}
    virtual void viewDidUnload() {}
    virtual void viewWillAppear(bool /*animated*/) {}
    virtual void viewDidAppear(bool /*animated*/) {}
    virtual void viewWillDisappear(bool /*animated*/) {}
    virtual void viewDidDisappear(bool /*animated*/) {}
    // The platform's handling: drops the view when it is not in a window. Overrides call it.
    virtual void didReceiveMemoryWarning();
    // Drops the view at once as a memory warning would (test hook); a view still in a
    // window is taken out of it first.
    void unloadView();

    void presentModalViewController(std::shared_ptr<ViewController> controller, bool animated);
    // Dismisses what this controller presents; called on the presented controller itself,
    // it asks its presenter. `completion` runs once the presented view has left (at once:
    // transitions show only their end). The presented controller lives on until the run
    // loop's next turn, so a button of its own may dismiss it from its action.
    void dismissModalViewController(bool animated, std::function<void()> completion = {});
    ViewController* modalViewController() const { return modal_.get(); }
    ViewController* parentViewController() const { return presenter_; }
    ModalPresentationStyle modalPresentationStyle() const { return presentationStyle_; }
    void setModalPresentationStyle(ModalPresentationStyle style) { presentationStyle_ = style; }
    ModalTransitionStyle modalTransitionStyle() const { return transitionStyle_; }
    void setModalTransitionStyle(ModalTransitionStyle style) { transitionStyle_ = style; }

    virtual bool shouldAutorotateToInterfaceOrientation(InterfaceOrientation orientation) const {
        return orientation == InterfaceOrientation::Portrait;
    }
    InterfaceOrientation interfaceOrientation() const { return InterfaceOrientation::Portrait; }

    Responder* nextResponder() const override;

  private:
    // Whether a presented controller hides this one completely.
    static bool covers(const ViewController& presented);
    Rect presentedFrame(const Rect& screen) const;

    std::string nibName_;
    std::shared_ptr<View> view_;
    ViewController* presenter_ = nullptr;
    std::shared_ptr<ViewController> modal_;
    std::shared_ptr<View> backdrop_; // behind a sheet that does not cover the whole screen
    // Where this controller's view was when a presentation covered it.
    std::weak_ptr<View> coveredSuperview_;
    size_t coveredIndex_ = 0;
    ModalPresentationStyle presentationStyle_ = ModalPresentationStyle::FullScreen;
    ModalTransitionStyle transitionStyle_ = ModalTransitionStyle::CoverVertical;
    NotificationCenter::Token memoryWarning_;
};

} // namespace plat
