#pragma once
// The demo screen shown until the application's own screens exist: the test interface file
// "DemoViewController" with an owner that answers the mouse, the keyboard and tilts.
//
// The button counts its taps in the label; a tap on the background sends the red square
// there; the square follows a finger that drags it; tilting rolls it; the text field greets
// whoever types a name and presses return.
#include "platform/ui/Accelerometer.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/ProgressView.h"
#include "platform/ui/TextField.h"
#include "platform/ui/ViewController.h"

#include <map>
#include <memory>
#include <string>

namespace frontend {

class DemoViewController : public plat::ViewController,
                           public plat::AccelerometerDelegate,
                           public plat::TextFieldDelegate {
  public:
    DemoViewController();
    ~DemoViewController() override;

    void bindInterface(plat::InterfaceBindings& bindings) override;
    void viewDidLoad() override;
    void viewDidUnload() override;

    // Shown in the label (application events).
    void showStatus(const std::string& text);

    void touchesBegan(const plat::TouchSet& touches, const plat::Event& event) override;
    void touchesMoved(const plat::TouchSet& touches, const plat::Event& event) override;
    void touchesEnded(const plat::TouchSet& touches, const plat::Event& event) override;
    void touchesCancelled(const plat::TouchSet& touches, const plat::Event& event) override;

    void accelerometer(plat::Accelerometer&, const plat::Acceleration& acceleration) override;
    bool textFieldShouldReturn(plat::TextField& field) override;

  private:
    void buttonTapped();
    void moveSquareTo(plat::Point centre);

    std::shared_ptr<plat::View> redSquare_;
    std::shared_ptr<plat::Label> statusLabel_;
    std::shared_ptr<plat::Button> tapButton_;
    std::shared_ptr<plat::ProgressView> progress_;
    std::shared_ptr<plat::TextField> nameField_;
    int taps_ = 0;
    const plat::Touch* dragging_ = nullptr;                       // a finger that came down on the square
    std::map<const plat::Touch*, plat::Point> backgroundTouches_; // where each began
};

} // namespace frontend
