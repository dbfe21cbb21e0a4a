#pragma once
// A program of ours started under the kernel's bounds, asked one question over a pipe and
// read for one answer: for work on input from outside whose cost nothing can know before it
// runs (a web page's layout), so that a crash or a costly input costs a message, never the
// program.
//
// Gives: the child runs the program at `command[0]` with our environment less the
// JIBBERLOO_* variables (ChildEnvironment.h); its standard input is the question's pipe,
// its standard output the answer's, its standard error ours, and it holds no other
// descriptor; an empty signal mask and default signals; a process group of its own; no
// core file; no new privileges; no network (a seccomp filter fails socket(2) with EACCES,
// and io_uring_setup(2), whose rings would make calls it never sees, with ENOSYS); at most `cpuSeconds` of
// processor time (RLIMIT_CPU, rounded up to whole seconds, then SIGKILL a second later); at most
// `memoryBytes` of address space beyond what it holds when it says it is ready (RLIMIT_AS, set then); and it
// is killed if the thread that started it ends first (PR_SET_PDEATHSIG). A child that cannot be set up so (a
// kernel without seccomp, say) is not run at all: CannotStart. The protocol: the child writes kReadyByte once
// it has started (fonts opened, tables read), then reads the whole question until end of file, then writes
// its answer and exits with status 0. The calling thread waits for all of it and meanwhile watches the wall
// clock, the child's processor time (to the millisecond, not only the kernel's whole seconds) and resident
// memory (which the address-space limit cannot bound under the address sanitizer), the answer's length and
// the cancel flag: a child past a bound is killed with its group and reaped before runBounded returns.
// Whatever it started is killed with its group when it ends, however it ends. The calling thread holds
// SIGPIPE blocked meanwhile, so a child that closes its input unread costs no signal, whether or not the
// program ignores SIGPIPE. Leaves out: more than one question per child, input on standard error, a child
// that starts children of its own (they share its group and die with it). Blocking: call it on a thread of
// its own, never the main one.
#include <atomic>
#include <cstddef>
#include <string>
#include <vector>

namespace plat {

// What the child writes first, once it is ready for the question.
inline constexpr char kReadyByte = 'R';
// The exit status of a child that ran out of memory and knew it (an allocation failed).
inline constexpr int kExitOutOfMemory = 86;

struct ProcessBounds {
    double cpuSeconds = 1.5;         // processor time, user and system
    double wallSeconds = 10.0;       // from the start to the child's exit
    size_t memoryBytes = 384u << 20; // beyond the child's size when ready
    size_t answerBytes = 64u << 20;  // the answer's length
};

struct BoundedRun {
    enum class End {
        Answered,      // exit status 0 after kReadyByte (its question may be left unread)
        TooLong,       // past its processor time or the wall clock; or killed by SIGXCPU, or
                       // by SIGKILL with its RLIMIT_CPU used
        TooMuchMemory, // resident memory past its bound; exited with kExitOutOfMemory; or
                       // crashed or exited otherwise once it had grown by 3/4 of its bound
                       // (a failed allocation in C code crashes rather than says so)
        AnswerTooLong, // wrote more than answerBytes
        Failed,        // crashed, exited otherwise, or broke the protocol (its first byte
                       // not kReadyByte, or an exit with status 0 before it)
        Cancelled,     // the cancel flag was set (before the start too: nothing is started)
        CannotStart,   // no program at that path, one that could not be set up under its
                       // bounds, no pipes or processes left
    };
    End end = End::Failed;
    std::string answer; // Answered: everything the child wrote after kReadyByte; else empty
    std::string detail; // why, in a few words: "killed by signal 11", "exit status 2", ...
};

// Starts `command` (a path and its arguments; no shell, no PATH search), asks it `question`
// and waits for its answer within `bounds`. `cancelled` may be set from any thread.
BoundedRun runBounded(const std::vector<std::string>& command, const std::string& question,
                      const ProcessBounds& bounds, const std::atomic<bool>& cancelled);

} // namespace plat
