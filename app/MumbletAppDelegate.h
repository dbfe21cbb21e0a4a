// The application delegate: starts the program (the network activity counter, the news
// check, analytics session, the take as the animations' frame recorder, the main screen
// from the phone or tablet interface file as the news client's delegate, the window) and
// passes memory warnings to the frame cache. The main screen follows the
// application's state through its own notifications.
#pragma once

#include "app/MumbletViewController.h"
#include "online/net/ReachabilityObserver.h"
#include "platform/ui/Application.h"
#include "platform/ui/Window.h"

#include <memory>

class MumbletAppDelegate : public plat::ApplicationDelegate {
  public:
    MumbletAppDelegate() = default;
    ~MumbletAppDelegate() override;
    MumbletAppDelegate(const MumbletAppDelegate&) = delete;
    MumbletAppDelegate& operator=(const MumbletAppDelegate&) = delete;

    // The launch sequence. Throws what building the main screen throws (a bad interface
    // file, a missing image).
    bool applicationDidFinishLaunching(plat::Application& application) override;
    void applicationDidReceiveMemoryWarning(plat::Application& application) override;

    // The main screen from "JibberlooIpadViewController" on a tablet, else
    // "JibberlooViewController".
    void initMainView();
    // "QVGridHasBeenLoaded": offers the main screen new offers, which it does not take.
    void gridHasBeenLoaded();
    // The user asked (in the settings) for every sharing login to be forgotten at launch.
    static bool shouldResetSettings();
    // Forgets them and clears the request once every one is gone, so it is acted on once.
    static void resetAllSettings();

    MumbletViewController* getMainViewController() const { return viewController_.get(); }
    const std::shared_ptr<MumbletViewController>& viewController() const { return viewController_; }
    const std::shared_ptr<plat::Window>& window() const { return window_; }
    // Whether the internet can be reached, asked before an upload; made at launch.
    const ReachabilityObserver* reachObserver() const { return reachObserver_.get(); }

  private:
    std::shared_ptr<plat::Window> window_;
    std::shared_ptr<MumbletViewController> viewController_;
    std::unique_ptr<ReachabilityObserver> reachObserver_;
    plat::NotificationCenter::Token gridLoadedToken_;
};
