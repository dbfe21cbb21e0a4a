#pragma once
// Names of the notifications the screen layer posts through plat::NotificationCenter
// (the platform's own names, so that code written for it reads the same).
//
// Gives: the names, and for each what its sender and object are. Leaves out: the posting
// (the application, keyboard and accelerometer do it) and notifications of other
// layers.
namespace plat {

// Application events from the front end; the sender is the Application.
inline constexpr const char* kApplicationDidFinishLaunchingNotification =
    "UIApplicationDidFinishLaunchingNotification";
inline constexpr const char* kApplicationWillResignActiveNotification =
    "UIApplicationWillResignActiveNotification";
inline constexpr const char* kApplicationDidBecomeActiveNotification =
    "UIApplicationDidBecomeActiveNotification";
inline constexpr const char* kApplicationWillTerminateNotification = "UIApplicationWillTerminateNotification";
inline constexpr const char* kApplicationDidReceiveMemoryWarningNotification =
    "UIApplicationDidReceiveMemoryWarningNotification";

// A text input took or gave up the keyboard; the object is the keyboard's frame (plat::Rect)
// in window coordinates.
inline constexpr const char* kKeyboardWillShowNotification = "UIKeyboardWillShowNotification";
inline constexpr const char* kKeyboardWillHideNotification = "UIKeyboardWillHideNotification";

// Posted by the shared accelerometer when the device orientation its readings give changes;
// the object is the new plat::DeviceOrientation.
inline constexpr const char* kDeviceOrientationDidChangeNotification =
    "UIDeviceOrientationDidChangeNotification";

} // namespace plat
