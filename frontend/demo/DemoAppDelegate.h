#pragma once
// The demo application: one window showing the demo screen; application events show in
// its label.
#include "frontend/demo/DemoViewController.h"
#include "platform/ui/Application.h"
#include "platform/ui/Window.h"

#include <memory>

namespace frontend {

class DemoAppDelegate : public plat::ApplicationDelegate {
  public:
    bool applicationDidFinishLaunching(plat::Application&) override;
    void applicationWillResignActive(plat::Application&) override;
    void applicationDidBecomeActive(plat::Application&) override;
    void applicationDidReceiveMemoryWarning(plat::Application&) override;

  private:
    std::shared_ptr<plat::Window> window_;
    std::shared_ptr<DemoViewController> controller_;
    bool launched_ = false;
};

} // namespace frontend
