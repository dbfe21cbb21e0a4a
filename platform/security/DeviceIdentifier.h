#pragma once
// The device's unique identifier, as the phone's UDID gives it.
//
// Gives: 40 lowercase hexadecimal digits drawn from plat::random32() the first time it
// is asked for, then kept in the user defaults under "DeviceIdentifier" for every later
// run of this installation; a stored value that is not of that form is replaced. It is
// random, never derived from the hardware, the network interfaces or the user's name.
// Safe to call from any thread.
// Leaves out: identifiers shared between applications or kept across a reinstall
// (removing the user defaults gives a new one).
#include <string>

namespace plat {

class UserDefaults;

inline constexpr char kDeviceIdentifierKey[] = "DeviceIdentifier";

std::string deviceIdentifier(UserDefaults& defaults);
// The identifier kept in UserDefaults::standard().
std::string deviceIdentifier();

} // namespace plat
