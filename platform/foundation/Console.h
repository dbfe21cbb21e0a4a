#pragma once
// The program writes no console output: standard error, then standard output, are
// reopened on /dev/null at start-up (kept with --verbose).
namespace plat {

void discardConsoleOutput();

} // namespace plat
