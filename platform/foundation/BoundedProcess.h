#pragma once
// A program of ours started under the kernel's bounds and asked over pipes, for work on input
// from outside whose cost nothing can know before it runs (a web page's layout), so that a
// crash or a costly input costs a message, never the program: runBounded asks a child one
// question; a BoundedWorker keeps one to ask question after question, each within bounds of
// its own, without paying for a start each time.
//
// Gives: the child runs the program at `command[0]` with our environment less the
// JIBBERLOO_* variables (ChildEnvironment.h); its standard input is the question's pipe,
// its standard output the answer's, its standard error ours, and it holds no other
// descriptor; an empty signal mask and default signals; a process group of its own; no
// core file; no new privileges; no network (a seccomp filter fails socket(2) with EACCES,
// and io_uring_setup(2), whose rings would make calls it never sees, with ENOSYS); a bound of
// processor time (RLIMIT_CPU) and of address space beyond its size when it says it is ready
// (RLIMIT_AS, set then); and it is killed if the thread that forked it ends first
// (PR_SET_PDEATHSIG). A child that cannot be set up so (a kernel without seccomp, say) is not
// run at all: CannotStart. It writes kReadyByte once it has started (fonts opened, tables
// read). The calling thread waits and meanwhile watches the wall clock, the child's processor
// time (to the millisecond, not only the kernel's whole seconds) and resident memory (which
// the address-space limit cannot bound under the address sanitizer), the answer's length and
// the cancel flag: a child past a bound is killed with its group and reaped before the call
// returns. The calling thread holds SIGPIPE blocked meanwhile, so a child that closes its
// input unread costs no signal, whether or not the program ignores SIGPIPE. Leaves out: input
// on standard error, a child that starts children of its own (they share its group and die
// with it). Blocking: call these on a thread of their own, never the main one.
//
// runBounded: the child then reads the whole question until end of file, writes its answer
// and exits with status 0. Its processor time counts from its start (RLIMIT_CPU rounded up to
// whole seconds, then SIGKILL a second later), as its wall clock does; it is forked on the
// calling thread, and whatever it started is killed with its group when runBounded returns,
// however it ends.
//
// BoundedWorker: the worker then reads questions one after another, each framed as its
// length and its bytes (BoundedFrames.h), and answers each framed the same way, until its
// input ends. Each question is bounded from its own start, as if it were the first:
// BoundedWorker::ask below says how. Its hard limits stay where its start left them (our
// own), so that each question can be given its full bounds by soft limits alone, which an
// unprivileged parent may raise. The kernel's backstop for a question's processor time is
// so SIGXCPU alone (whose default action ends the worker), not SIGKILL a second later; and a
// worker could raise its own soft limits, which ours do not: the watch bounds it all the
// same. It is forked on a thread the BoundedWorker keeps until it
// has been reaped, so that it outlives the thread that started it and still dies with the
// program.
#include <atomic>
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace plat {

// What the child writes first, once it is ready for the question.
inline constexpr char kReadyByte = 'R';
// The exit status of a child that ran out of memory and knew it (an allocation failed).
inline constexpr int kExitOutOfMemory = 86;

struct ProcessBounds {
    double cpuSeconds = 1.5;         // processor time, user and system
    double wallSeconds = 10.0;       // from the start to the child's exit, or to the answer
    size_t memoryBytes = 384u << 20; // beyond the child's size when ready, or when asked
    size_t answerBytes = 64u << 20;  // the answer's length
};

struct BoundedRun {
    enum class End {
        Answered,      // exit status 0 after kReadyByte (its question may be left unread); a
                       // worker: ready, or its whole answer read
        TooLong,       // past its processor time or the wall clock; or killed by SIGXCPU, or
                       // by SIGKILL with its RLIMIT_CPU used
        TooMuchMemory, // resident memory past its bound; exited with kExitOutOfMemory; or
                       // crashed or exited otherwise once it had grown by 3/4 of its bound
                       // (a failed allocation in C code crashes rather than says so)
        AnswerTooLong, // wrote more than answerBytes
        Failed,        // crashed, exited otherwise, or broke the protocol (its first byte
                       // not kReadyByte, or an exit with status 0 before it; a worker:
                       // writing out of turn, an exit before its answer); a worker no
                       // longer there to ask
        Cancelled,     // the cancel flag was set (before the start too: nothing is started;
                       // before a question: the worker is killed unasked)
        CannotStart,   // no program at that path, one that could not be set up under its
                       // bounds, no pipes or processes left
    };
    End end = End::Failed;
    std::string answer; // Answered: everything the child wrote after kReadyByte (a worker:
                        // its answer without its length); else empty
    std::string detail; // why, in a few words: "killed by signal 11", "exit status 2", ...
};

// Starts `command` (a path and its arguments; no shell, no PATH search), asks it `question`
// and waits for its answer within `bounds`. `cancelled` may be set from any thread.
BoundedRun runBounded(const std::vector<std::string>& command, const std::string& question,
                      const ProcessBounds& bounds, const std::atomic<bool>& cancelled);

namespace bounded {
class Worker; // BoundedWorker's insides (BoundedProcess.cpp)
}

// One worker process, started under its bounds and kept to be asked question after question.
// Used by one thread at a time (any thread, not only the one that started it); `cancelled`
// may be set from any thread. Any end of a question other than Answered kills the worker
// with its group and reaps it: it is never asked again. Moving it moves the worker.
class BoundedWorker {
  public:
    BoundedWorker();
    // Kills the worker with its group, and reaps it.
    ~BoundedWorker();
    BoundedWorker(BoundedWorker&&) noexcept;
    BoundedWorker& operator=(BoundedWorker&&) noexcept;

    // Starts `command` (a path and its arguments; no shell, no PATH search), ending the
    // worker held before, and waits for its ready byte within `bounds` (processor time and
    // the wall clock from the start; memoryBytes its address space beyond its size when
    // ready until the first question). Answered with no answer once it is ready.
    BoundedRun start(const std::vector<std::string>& command, const ProcessBounds& bounds,
                     const std::atomic<bool>& cancelled);

    // Asks `question` and waits for the whole answer within `bounds`, each counted from now:
    // processor time (watched against what it had used by now, with RLIMIT_CPU's soft limit
    // raised to that plus `cpuSeconds`, in whole seconds and one more, as a backstop: SIGXCPU);
    // the wall clock; memory (RLIMIT_AS's soft limit set to its size now plus `memoryBytes`,
    // and its resident memory watched against what it holds now); the answer's length, as it
    // says it before its bytes. Failed without asking when there is no worker (never started,
    // or ended); a worker that ended by itself since its last answer, or wrote meanwhile, is
    // reaped and Failed. Where our own hard limits are finite (ulimit), a question cannot be
    // given more than they leave: retire a worker by usedSeconds() and grownBytes() first.
    BoundedRun ask(const std::string& question, const ProcessBounds& bounds,
                   const std::atomic<bool>& cancelled);

    // Started, and neither ended by a question nor by itself.
    bool alive() const;
    // How much more memory it holds than when it was ready (the larger growth of its address
    // space and of its resident memory); what a caller retires a worker by, as pages leave
    // memory behind them.
    size_t grownBytes() const;
    // Its processor time since its start, all questions together.
    double usedSeconds() const;

  private:
    std::unique_ptr<bounded::Worker> worker_;
};

} // namespace plat
