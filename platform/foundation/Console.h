#pragma once
// The program's console.
//
// Gives: discardConsoleOutput(), which reopens standard error, then standard output, on
// /dev/null, so the program writes no console output (start-up calls it unless
// --verbose). Leaves out: logging of any kind; a process without /dev/null keeps its
// streams.
namespace plat {

void discardConsoleOutput();

} // namespace plat
