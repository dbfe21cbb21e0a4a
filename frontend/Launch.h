#pragma once
// Launching the application the same way in every front end: the delegate from
// makeApplicationDelegate, launching finished, a key window to show.
#include "platform/ui/Application.h"
#include "platform/ui/Window.h"

#include <memory>

namespace frontend {

class LaunchedApplication {
  public:
    // Throws whatever launching throws (a bad interface file, an unreadable image), or
    // std::runtime_error when launching leaves no key window.
    LaunchedApplication();
    // Terminates the application unless that already happened.
    ~LaunchedApplication();
    LaunchedApplication(const LaunchedApplication&) = delete;
    LaunchedApplication& operator=(const LaunchedApplication&) = delete;

    plat::Application& application() const { return plat::Application::sharedApplication(); }
    plat::Window& window() const;
    // The application's last message: it is about to end.
    void terminate();

  private:
    std::unique_ptr<plat::ApplicationDelegate> delegate_;
    bool terminated_ = false;
};

} // namespace frontend
