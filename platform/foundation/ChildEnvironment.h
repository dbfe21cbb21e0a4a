#pragma once
// The environment handed to the programs we start (the URL opener, xdg-user-dir).
//
// Gives: ours as it stands, less every JIBBERLOO_* variable, since those may hold
// settings and their secrets (see Settings) that no browser or mail program has any
// business seeing; taken when made, to be read while the object lives. Leaves out:
// adding or changing variables, following later changes of our own environment.
#include <string>
#include <vector>

namespace plat {

class ChildEnvironment {
  public:
    ChildEnvironment();
    ChildEnvironment(const ChildEnvironment&) = delete;
    ChildEnvironment& operator=(const ChildEnvironment&) = delete;

    // NULL-terminated, for posix_spawn and exec.
    char** entries() { return pointers_.data(); }

    // Whether `entry` ("NAME=value") is one kept from children.
    static bool isWithheld(const char* entry);

  private:
    std::vector<std::string> kept_;
    std::vector<char*> pointers_;
};

} // namespace plat
