#include "platform/foundation/BoundedProcess.h"

#include "platform/foundation/BoundedFrames.h"
#include "platform/foundation/ChildEnvironment.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <mutex>
#include <optional>
#include <poll.h>
#include <pthread.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <system_error>
#include <thread>
#include <unistd.h>

namespace plat {

// A namespace of its own: the foundation is compiled in unity batches.
namespace bounded {
namespace {

using Clock = std::chrono::steady_clock;
using End = BoundedRun::End;

// How often the watch looks at the child's processor time and memory, and at the cancel
// flag, while nothing else wakes it.
constexpr int kTickMilliseconds = 5;
constexpr size_t kChunk = 64u << 10;

std::string describeError(int error) {
    return std::generic_category().message(error);
}

std::string seconds(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%g s", value);
    return text;
}

class Descriptor {
  public:
    Descriptor() = default;
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() { reset(); }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;

    int get() const { return fd_; }
    bool isOpen() const { return fd_ >= 0; }
    void reset(int fd = -1) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = fd;
    }

  private:
    int fd_ = -1;
};

// Both ends of a pipe that no child we start inherits; false with errno set when the
// process has no descriptors left.
bool makePipe(Descriptor& readEnd, Descriptor& writeEnd) {
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) return false;
    readEnd.reset(ends[0]);
    writeEnd.reset(ends[1]);
    return true;
}

// Our end of a pipe never waits; the child's end of the same pipe is another open file
// and keeps waiting.
void makeNonBlocking(const Descriptor& fd) {
    ::fcntl(fd.get(), F_SETFL, ::fcntl(fd.get(), F_GETFL) | O_NONBLOCK);
}

// The program may not ignore SIGPIPE: a write to a child that closed its input would end
// it. Blocked on this thread while it lives (a pipe raises it on the writing thread), and
// a SIGPIPE our writes left pending is taken away before the old mask comes back.
class SigpipeHeld {
  public:
    SigpipeHeld() {
        sigemptyset(&pipe_);
        sigaddset(&pipe_, SIGPIPE);
        ::pthread_sigmask(SIG_BLOCK, &pipe_, &old_);
        wasPending_ = isPending();
    }
    ~SigpipeHeld() {
        if (!wasPending_ && isPending()) {
            const timespec now{0, 0};
            while (::sigtimedwait(&pipe_, nullptr, &now) < 0 && errno == EINTR) {
            }
        }
        ::pthread_sigmask(SIG_SETMASK, &old_, nullptr);
    }
    SigpipeHeld(const SigpipeHeld&) = delete;
    SigpipeHeld& operator=(const SigpipeHeld&) = delete;

  private:
    bool isPending() const {
        sigset_t pending;
        sigemptyset(&pending);
        ::sigpending(&pending);
        return sigismember(&pending, SIGPIPE) == 1;
    }

    sigset_t pipe_;
    sigset_t old_;
    bool wasPending_ = false;
};

#if defined(__x86_64__)
constexpr uint32_t kAuditArch = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
constexpr uint32_t kAuditArch = AUDIT_ARCH_AARCH64;
#else
#error "the network filter knows no audit architecture for this processor"
#endif

// The seccomp program: socket(2) fails with EACCES (no network, and no local socket to a
// desktop service either), io_uring_setup(2) with ENOSYS (its rings would make calls the
// filter never sees); everything else is allowed. A call through another architecture's
// table (x86's int 0x80, whose socketcall this would miss) kills the process.
class NetworkFilter {
  public:
    NetworkFilter() {
        size_t n = 0;
        auto add = [this, &n](sock_filter instruction) { code_[n++] = instruction; };
        add(BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)));
        add(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, kAuditArch, 1, 0));
        add(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_KILL_PROCESS));
        add(BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)));
#if defined(__x86_64__)
        // The x32 table shares the architecture's number; no program of ours uses it.
        add(BPF_JUMP(BPF_JMP | BPF_JGE | BPF_K, __X32_SYSCALL_BIT, 0, 1));
        add(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | ENOSYS));
#endif
        add(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_socket, 0, 1));
        add(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EACCES));
        add(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_io_uring_setup, 0, 1));
        add(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | ENOSYS));
        add(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
        program_.len = static_cast<unsigned short>(n);
        program_.filter = code_.data();
    }
    NetworkFilter(const NetworkFilter&) = delete;
    NetworkFilter& operator=(const NetworkFilter&) = delete;

    const sock_fprog* program() const {
        return &program_;
    }

  private:
    std::array<sock_filter, 12> code_{};
    sock_fprog program_{};
};

// The steps of the child's set-up, named in the parent's account of a failure.
enum class Step : int32_t { Descriptors, Signals, Group, ParentDeath, Limits, Privileges, Filter, Program };

const char* stepName(Step step) {
    switch (step) {
    case Step::Descriptors:
        return "its descriptors";
    case Step::Signals:
        return "its signals";
    case Step::Group:
        return "its process group";
    case Step::ParentDeath:
        return "its end with ours";
    case Step::Limits:
        return "its limits";
    case Step::Privileges:
        return "its privileges";
    case Step::Filter:
        return "its network filter";
    case Step::Program:
        return "the program";
    }
    return "its set-up";
}

// What a child that could not start writes on its failure pipe before it exits.
struct StartFailure {
    int32_t step;
    int32_t error;
};

// Everything the child needs between fork and execve, made before fork: the child may only
// make system calls there (another thread may have held the allocator's lock at fork).
struct ChildPlan {
    const char* path = nullptr;
    char* const* argv = nullptr;
    char* const* envp = nullptr;
    int questionRead = -1;
    int answerWrite = -1;
    int failureWrite = -1;
    bool errorOutputIsOurPipe = false; // fd 2 was closed, and a pipe of ours took it
    unsigned highestDescriptor = 0;    // for kernels without close_range
    pid_t parent = 0;
    rlimit noCore{0, 0};
    rlimit processorTime{};
    const sock_fprog* filter = nullptr;
};

[[noreturn]] void failStart(int report, Step step) {
    const StartFailure failure{static_cast<int32_t>(step), errno};
    [[maybe_unused]] const ssize_t written = ::write(report, &failure, sizeof failure);
    ::_exit(127);
}

// Runs in the child between fork and execve: system calls only.
[[noreturn]] void becomeBoundedChild(const ChildPlan& plan) {
    int report = plan.failureWrite;
    // Above 3 first, so that putting them on 0, 1 and 3 cannot overwrite one another.
    const int question = ::fcntl(plan.questionRead, F_DUPFD, 4);
    const int answer = ::fcntl(plan.answerWrite, F_DUPFD, 4);
    const int failures = ::fcntl(plan.failureWrite, F_DUPFD_CLOEXEC, 4);
    if (question < 0 || answer < 0 || failures < 0) failStart(report, Step::Descriptors);
    report = failures;
    if (::dup2(question, 0) < 0 || ::dup2(answer, 1) < 0 || ::dup3(failures, 3, O_CLOEXEC) < 0)
        failStart(report, Step::Descriptors);
    report = 3; // closed by a successful execve, which the parent reads as the start
    if (plan.errorOutputIsOurPipe) {
        const int null = ::open("/dev/null", O_WRONLY);
        if (null < 0 || ::dup2(null, 2) < 0) failStart(report, Step::Descriptors);
    }
    if (::close_range(4, ~0U, 0) != 0) {
        if (errno != ENOSYS) failStart(report, Step::Descriptors);
        for (unsigned fd = 4; fd <= plan.highestDescriptor; ++fd)
            ::close(static_cast<int>(fd));
    }

    // Dispositions first, so that no handler of ours runs here once signals come through.
    // Through the kernel itself: the C library refuses to touch the two signals it keeps
    // for its threads (32 and 33), which may come ignored from whoever started us. All
    // zeros is the kernel's sigaction of SIG_DFL, whatever the architecture's layout.
    constexpr size_t kKernelSignalSetBytes = 8;
    const unsigned long defaultAction[4] = {};
    for (int signal = 1; signal < NSIG; ++signal)
        if (signal != SIGKILL && signal != SIGSTOP)
            ::syscall(SYS_rt_sigaction, signal, defaultAction, nullptr, kKernelSignalSetBytes);
    sigset_t none;
    sigemptyset(&none);
    if (::sigprocmask(SIG_SETMASK, &none, nullptr) != 0) failStart(report, Step::Signals);

    if (::setpgid(0, 0) != 0) failStart(report, Step::Group);
    if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0) failStart(report, Step::ParentDeath);
    if (::getppid() != plan.parent) ::_exit(127); // the parent ended before the line above
    if (::setrlimit(RLIMIT_CORE, &plan.noCore) != 0 || ::setrlimit(RLIMIT_CPU, &plan.processorTime) != 0)
        failStart(report, Step::Limits);
    if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) failStart(report, Step::Privileges);
    if (::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, plan.filter) != 0) failStart(report, Step::Filter);
    ::execve(plan.path, plan.argv, plan.envp);
    failStart(report, Step::Program);
}

// RLIMIT_CPU for a child asked once: the bound rounded up to whole seconds (SIGXCPU), SIGKILL
// a second later; never above our own hard limit, which the child could not raise.
rlimit processorTimeLimit(double cpuSeconds) {
    const double whole = std::max(1.0, std::ceil(std::min(cpuSeconds, 1e9)));
    rlimit ours{RLIM_INFINITY, RLIM_INFINITY};
    ::getrlimit(RLIMIT_CPU, &ours);
    const rlim_t soft = std::min(static_cast<rlim_t>(whole), ours.rlim_max);
    return {soft, std::min(soft + 1, ours.rlim_max)};
}

// The soft RLIMIT_CPU that leaves a kept worker, which has used `used` seconds, `cpuSeconds`
// more: whole seconds and one more, so that the watch, which counts finer, comes first; never
// above `hard`. Its hard limit is never lowered, so that a later question can have as much.
rlim_t processorTimeFrom(double used, double cpuSeconds, rlim_t hard) {
    const double whole = std::ceil(std::min(used + cpuSeconds, 1e9)) + 1;
    return std::min(static_cast<rlim_t>(whole), hard);
}

// A process's sizes from /proc/PID/statm, in bytes.
struct Sizes {
    size_t addressSpace = 0;
    size_t resident = 0;
};

std::optional<Sizes> sizesFrom(int statm) {
    char text[128];
    const ssize_t got = statm >= 0 ? ::pread(statm, text, sizeof text - 1, 0) : -1;
    if (got <= 0) return std::nullopt;
    text[got] = '\0';
    char* end = nullptr;
    const unsigned long long addressPages = std::strtoull(text, &end, 10);
    if (end == text || *end != ' ') return std::nullopt;
    char* start = end;
    const unsigned long long residentPages = std::strtoull(start, &end, 10);
    // A process that has ended has no memory left to count.
    if (end == start || addressPages == 0) return std::nullopt;
    const size_t page = static_cast<size_t>(::sysconf(_SC_PAGESIZE));
    return Sizes{static_cast<size_t>(addressPages) * page, static_cast<size_t>(residentPages) * page};
}

// Our own resident size now (0 when unknown).
size_t ourResident() {
    const Descriptor statm(::open("/proc/self/statm", O_RDONLY | O_CLOEXEC));
    const std::optional<Sizes> sizes = sizesFrom(statm.get());
    return sizes ? sizes->resident : 0;
}

// Reads the processor time and sizes of a running child.
class Gauge {
  public:
    explicit Gauge(pid_t pid) : pid_(pid) {
        if (::clock_getcpuclockid(pid, &clock_) == 0) hasClock_ = true;
        const std::string statm = "/proc/" + std::to_string(pid) + "/statm";
        statm_.reset(::open(statm.c_str(), O_RDONLY | O_CLOEXEC));
    }

    // Its processor time so far, user and system; the last one read once it has ended.
    double processorSeconds() const {
        timespec now{};
        if (hasClock_ && ::clock_gettime(clock_, &now) == 0)
            seconds_ = double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
        return seconds_;
    }

    std::optional<Sizes> sizes() const { return sizesFrom(statm_.get()); }

    // Stops reading it: processorSeconds() gives the last time read.
    void release() {
        hasClock_ = false;
        statm_.reset();
    }

    // The most resident memory it has held since it started its program (VmHWM); 0 when unknown.
    size_t peakResident() const {
        const std::string path = "/proc/" + std::to_string(pid_) + "/status";
        const Descriptor status(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
        char text[4096];
        const ssize_t got = status.isOpen() ? ::read(status.get(), text, sizeof text - 1) : -1;
        if (got <= 0) return 0;
        text[got] = '\0';
        const char* line = std::strstr(text, "\nVmHWM:");
        return line ? static_cast<size_t>(std::strtoull(line + 7, nullptr, 10)) * 1024 : 0;
    }

  private:
    pid_t pid_;
    clockid_t clock_{};
    bool hasClock_ = false;
    mutable double seconds_ = 0;
    Descriptor statm_;
};

// How a child ended, as waitpid and getrusage tell it.
struct Reaped {
    bool waited = false; // false: the status was gone (SIGCHLD ignored program-wide)
    int status = 0;
    double processorSeconds = 0;
    size_t peakResident = 0; // counts the copy of us that fork made too
};

std::string describeStatus(int status) {
    return WIFSIGNALED(status) ? "killed by signal " + std::to_string(WTERMSIG(status))
                               : "exit status " + std::to_string(WEXITSTATUS(status));
}

// The thread a kept worker is forked on, which lives until the worker has been reaped: a
// child's PR_SET_PDEATHSIG comes when the thread that forked it ends, and a worker kept
// between questions is to end with its owner or the program, not with whichever thread
// happened to start it.
class ForkingThread {
  public:
    ForkingThread() = default;
    ~ForkingThread() { finish(); }
    ForkingThread(const ForkingThread&) = delete;
    ForkingThread& operator=(const ForkingThread&) = delete;

    // Forks on the thread, and the child becomes `plan`; its process id, or -1 with errno set.
    pid_t fork(const ChildPlan& plan) {
        try {
            thread_ = std::thread([this, &plan] { forkAndStay(plan); });
        } catch (const std::system_error& error) {
            errno = error.code().value();
            return -1;
        }
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return forked_; });
        errno = error_;
        return pid_;
    }

    // Lets the thread end, once its child has been reaped.
    void finish() {
        if (!thread_.joinable()) return;
        {
            const std::lock_guard lock(mutex_);
            finished_ = true;
        }
        changed_.notify_all();
        thread_.join();
    }

  private:
    void forkAndStay(const ChildPlan& plan) {
        const pid_t pid = ::fork();
        if (pid == 0) becomeBoundedChild(plan);
        const int error = errno;
        std::unique_lock lock(mutex_);
        pid_ = pid;
        error_ = error;
        forked_ = true;
        changed_.notify_all();
        changed_.wait(lock, [this] { return finished_; });
    }

    std::mutex mutex_;
    std::condition_variable changed_;
    bool forked_ = false;
    bool finished_ = false;
    pid_t pid_ = -1;
    int error_ = 0;
    std::thread thread_;
};

// The child process while it may run: ended with its group and reaped at the latest when
// this goes, whatever path leaves the caller.
class StartedChild {
  public:
    StartedChild() = default;
    ~StartedChild() {
        if (pid_ > 0) {
            killGroup();
            reap();
        }
    }
    StartedChild(const StartedChild&) = delete;
    StartedChild& operator=(const StartedChild&) = delete;

    // Forks, on `on` when given, and starts `plan`; false (errno set) when no process could be made.
    bool start(const ChildPlan& plan, ForkingThread* on) {
        pid_ = on ? on->fork(plan) : ::fork();
        if (pid_ < 0) return false;
        if (pid_ == 0) becomeBoundedChild(plan);
        // The child does this too; whichever comes first, the group exists before either
        // side goes on, so that killing the group never misses the child.
        ::setpgid(pid_, pid_);
        return true;
    }

    pid_t pid() const { return pid_; }
    bool isRunning() const { return pid_ > 0; }

    // Whether it has exited, leaving it unreaped so that its process id, and so its
    // group's, cannot be taken by another process before the group is killed.
    bool hasExited() const {
        siginfo_t info{};
        if (::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) != 0)
            return errno != EINTR;
        return info.si_pid == pid_;
    }

    // Kills it and whatever it started.
    void killGroup() const {
        ::kill(-pid_, SIGKILL);
        ::kill(pid_, SIGKILL);
    }

    Reaped reap() {
        Reaped reaped;
        rusage usage{};
        pid_t waited = -1;
        while ((waited = ::wait4(pid_, &reaped.status, 0, &usage)) < 0 && errno == EINTR) {
        }
        reaped.waited = waited == pid_;
        pid_ = -1;
        reaped.processorSeconds = double(usage.ru_utime.tv_sec) + double(usage.ru_stime.tv_sec) +
                                  (double(usage.ru_utime.tv_usec) + double(usage.ru_stime.tv_usec)) * 1e-6;
        reaped.peakResident = static_cast<size_t>(usage.ru_maxrss) * 1024;
        return reaped;
    }

  private:
    pid_t pid_ = -1;
};

struct Ending {
    End end;
    std::string detail;
};

BoundedRun endedSo(Ending ending) {
    BoundedRun run;
    run.end = ending.end;
    run.detail = std::move(ending.detail);
    return run;
}

// What one stretch of a child's work is watched against, from its own start: a child asked
// once from its start to its exit, a kept worker's start to its ready byte, or one question.
struct Stretch {
    Clock::time_point started;
    const ProcessBounds& bounds;
    double processorFrom = 0; // the child's processor time at `started`
};

// How far the bytes of a stretch have come.
enum class Progress {
    Going,   // bytes taken, more to come
    Waiting, // nothing to take now
    Closed,  // the child closed its output: its exit tells the rest
    Done,    // the stretch has what it waited for
    Stopped, // the child is to be killed (the child's ending says why)
};

// The bytes that pass between us and the child in one stretch.
class Exchange {
  public:
    virtual ~Exchange() = default;
    // The descriptor to write the question to now, or -1.
    virtual int questionToWrite() const = 0;
    virtual void writeQuestion() = 0;
    // Takes what the child wrote; `living`: the child has not exited (it can be measured
    // and asked), false while what it left is read after its end.
    virtual Progress readAnswer(bool living) = 0;
};

// A child started under its bounds, its pipes and its measures, and the account of how it
// ended: what runBounded and a kept worker share.
class Child {
  public:
    enum class Watched { Exited, Done, Stopped };

    // Makes the pipes and the child, forked on `on` when given; how it ended, when it was
    // refused (no program given, or cancelled already) or could not start.
    std::optional<Ending> start(const std::vector<std::string>& command, const std::atomic<bool>& cancelled,
                                const rlimit& processorTime, ForkingThread* on) {
        if (command.empty() || command.front().empty()) return Ending{End::CannotStart, "no program given"};
        if (cancelled.load()) return Ending{End::Cancelled, "cancelled"};
        path_ = command.front();
        Descriptor questionRead, answerWrite, failureWrite;
        if (!makePipe(questionRead, questionWrite_) || !makePipe(answerRead_, answerWrite) ||
            !makePipe(failureRead_, failureWrite))
            return Ending{End::CannotStart, "cannot make its pipes: " + describeError(errno)};
        makeNonBlocking(questionWrite_);
        makeNonBlocking(answerRead_);
        makeNonBlocking(failureRead_);

        std::vector<std::string> arguments(command);
        std::vector<char*> argv;
        for (std::string& argument : arguments)
            argv.push_back(argument.data());
        argv.push_back(nullptr);
        ChildEnvironment environment;
        NetworkFilter filter;
        ChildPlan plan;
        plan.path = arguments.front().c_str();
        plan.argv = argv.data();
        plan.envp = environment.entries();
        plan.questionRead = questionRead.get();
        plan.answerWrite = answerWrite.get();
        plan.failureWrite = failureWrite.get();
        for (int fd : {questionRead.get(), questionWrite_.get(), answerRead_.get(), answerWrite.get(),
                       failureRead_.get(), failureWrite.get()})
            plan.errorOutputIsOurPipe = plan.errorOutputIsOurPipe || fd == 2;
        rlimit files{};
        ::getrlimit(RLIMIT_NOFILE, &files);
        plan.highestDescriptor = static_cast<unsigned>(std::min<rlim_t>(files.rlim_cur, 1u << 20));
        plan.parent = ::getpid();
        plan.processorTime = processorTime;
        plan.filter = filter.program();
        processorLimit_ = processorTime.rlim_cur;

        residentAtFork_ = ourResident();
        started_ = Clock::now();
        if (!process_.start(plan, on))
            return Ending{End::CannotStart, "cannot start a process: " + describeError(errno)};
        gauge_.emplace(process_.pid());
        return std::nullopt;
    }

    Clock::time_point started() const { return started_; }
    bool hasStarted() const { return gauge_.has_value(); }
    StartedChild& process() { return process_; }
    const StartedChild& process() const { return process_; }
    const Gauge& gauge() const { return *gauge_; }
    Descriptor& questionWrite() { return questionWrite_; }
    const Descriptor& questionWrite() const { return questionWrite_; }
    Descriptor& answerRead() { return answerRead_; }

    // Waits while `exchange` moves the bytes, within the stretch's bounds: Done when the
    // exchange has what it waited for, Exited when the child exited by itself, Stopped when
    // it is to be killed (ending() says why).
    Watched watch(const Stretch& stretch, const std::atomic<bool>& cancelled, Exchange& exchange) {
        const ProcessBounds& bounds = stretch.bounds;
        const auto deadline =
            stretch.started + std::chrono::duration_cast<Clock::duration>(
                                  std::chrono::duration<double>(std::min(bounds.wallSeconds, 1e9)));
        for (;;) {
            if (cancelled.load()) return stopped(End::Cancelled, "cancelled");
            if (Clock::now() >= deadline)
                return stopped(End::TooLong, "took more than its " + seconds(bounds.wallSeconds));
            if (gauge_->processorSeconds() - stretch.processorFrom >= bounds.cpuSeconds)
                return stopped(End::TooLong,
                               "used more than its " + seconds(bounds.cpuSeconds) + " of processor time");
            if (passedMemory(bounds.memoryBytes))
                return stopped(End::TooMuchMemory, "held more memory than its bound");
            if (process_.hasExited()) return Watched::Exited;

            std::array<pollfd, 3> fds{{{answerRead_.get(), POLLIN, 0},
                                       {exchange.questionToWrite(), POLLOUT, 0},
                                       {failureRead_.get(), POLLIN, 0}}};
            if (::poll(fds.data(), fds.size(), kTickMilliseconds) < 0 && errno != EINTR)
                return stopped(End::Failed, "cannot wait for it: " + describeError(errno));
            if (fds[2].revents != 0) takeStartFailure();
            if (fds[1].revents != 0) exchange.writeQuestion();
            if (fds[0].revents != 0) {
                const Progress progress = exchange.readAnswer(true);
                if (progress == Progress::Done) return Watched::Done;
                if (progress == Progress::Stopped) return Watched::Stopped;
            }
        }
    }

    // After the child exited: what it wrote is in the pipe already, and nothing more comes
    // from its group once killed.
    void takeWhatIsLeft(Exchange& exchange) {
        while (answerRead_.isOpen() && exchange.readAnswer(false) == Progress::Going) {
        }
    }

    // Says why the child is to be killed.
    Progress stop(End end, std::string detail) {
        ending_ = Ending{end, std::move(detail)};
        return Progress::Stopped;
    }

    // What a read of its answer that took no bytes (`got`, with errno as the read left it)
    // means: nothing yet, a read that failed, or the end of its output, which closes our end
    // (its exit tells the rest). Nothing when the read took bytes.
    std::optional<Progress> noBytes(ssize_t got) {
        if (got < 0 && (errno == EAGAIN || errno == EINTR)) return Progress::Waiting;
        if (got < 0) return stop(End::Failed, "cannot read its answer: " + describeError(errno));
        if (got == 0) {
            answerRead_.reset();
            return Progress::Closed;
        }
        return std::nullopt;
    }

    // Writes what it can of the `left` bytes at `from` to its input, a chunk at most, never
    // waiting; how many it took. An input that fails otherwise than for want of room (EPIPE:
    // the child closed it) is closed here: the child may still answer, and is judged by what
    // it does.
    size_t writeSome(const char* from, size_t left) {
        const ssize_t put = ::write(questionWrite_.get(), from, std::min(left, kChunk));
        if (put < 0 && errno != EAGAIN && errno != EINTR) questionWrite_.reset();
        return put > 0 ? static_cast<size_t>(put) : 0;
    }

    // Its memory is measured from here on, and its address space may grow by `memoryBytes`
    // (RLIMIT_AS: the soft limit, and the hard one too when `hardToo`, never above the hard
    // limit it has). A child that ended meanwhile is judged by how it ended; false when it
    // is to be killed (ending() says why).
    bool bindMemory(size_t memoryBytes, bool hardToo) {
        if (!measureFrom()) return process_.hasExited() || refuse(End::CannotStart, "cannot read its size");
        rlimit now{};
        if (::prlimit(process_.pid(), RLIMIT_AS, nullptr, &now) != 0)
            return process_.hasExited() ||
                   refuse(End::CannotStart, "cannot bound its memory: " + describeError(errno));
        const rlim_t wanted = from_->addressSpace > RLIM_INFINITY - 1 - memoryBytes
                                  ? RLIM_INFINITY
                                  : from_->addressSpace + memoryBytes;
        const rlim_t soft = std::min(wanted, now.rlim_max);
        const rlimit limit{soft, hardToo ? soft : now.rlim_max};
        if (::prlimit(process_.pid(), RLIMIT_AS, &limit, nullptr) != 0)
            return process_.hasExited() ||
                   refuse(End::CannotStart, "cannot bound its memory: " + describeError(errno));
        return true;
    }

    void takeStartFailure() {
        if (!failureRead_.isOpen()) return;
        StartFailure failure{};
        const ssize_t got = ::read(failureRead_.get(), &failure, sizeof failure);
        if (got == sizeof failure) startFailure_ = failure;
        if (got >= 0) failureRead_.reset(); // a record, or the end that execve makes
    }

    // Kills what is left of it, takes what it left in the pipes, and reaps it.
    Reaped finish(Watched watched, Exchange& exchange) {
        process_.killGroup();
        if (watched == Watched::Exited) takeWhatIsLeft(exchange);
        takeStartFailure();
        return process_.reap();
    }

    // How it ended, once reaped: `exitedWell` is what an exit with status 0 counts as;
    // `memoryBytes` is the bound of the stretch it ended in.
    Ending judge(const Reaped& reaped, size_t memoryBytes, Ending exitedWell) const {
        if (startFailure_) {
            const Step step = static_cast<Step>(startFailure_->step);
            const std::string error = describeError(startFailure_->error);
            if (step == Step::Program) return {End::CannotStart, "cannot run " + path_ + ": " + error};
            return {End::CannotStart, std::string("cannot set up ") + stepName(step) + ": " + error};
        }
        if (ending_) return *ending_;
        if (!reaped.waited) return {End::Failed, "ended unseen"};
        const int status = reaped.status;
        if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return exitedWell;
        if (WIFEXITED(status) && WEXITSTATUS(status) == kExitOutOfMemory)
            return {End::TooMuchMemory, "ran out of memory"};
        const std::string how = describeStatus(status);
        if (WIFSIGNALED(status) &&
            (WTERMSIG(status) == SIGXCPU ||
             (WTERMSIG(status) == SIGKILL && reaped.processorSeconds >= double(processorLimit_))))
            return {End::TooLong, how + " at its processor time"};
        // A failed allocation in C code crashes rather than exits with kExitOutOfMemory.
        if (from_ && grewBy(reaped) >= memoryBytes - memoryBytes / 4)
            return {End::TooMuchMemory, how + " near its memory bound"};
        return {End::Failed, how};
    }

    // Lets it use `cpuSeconds` more than the `used` it has used (RLIMIT_CPU's soft limit, up
    // to its hard limit, which stays). A child that ended meanwhile is judged by how it
    // ended; false when it is to be killed (ending() says why).
    bool bindProcessorTime(double used, double cpuSeconds) {
        rlimit now{};
        if (::prlimit(process_.pid(), RLIMIT_CPU, nullptr, &now) == 0) {
            const rlimit limit{processorTimeFrom(used, cpuSeconds, now.rlim_max), now.rlim_max};
            if (::prlimit(process_.pid(), RLIMIT_CPU, &limit, nullptr) == 0) {
                processorLimit_ = limit.rlim_cur;
                return true;
            }
        }
        return process_.hasExited() ||
               refuse(End::CannotStart, "cannot bound its processor time: " + describeError(errno));
    }

    const std::optional<Ending>& ending() const { return ending_; }

    // Once it is reaped: its pipes are closed, and it is not measured again (its process id
    // may be another's by now).
    void release() {
        questionWrite_.reset();
        answerRead_.reset();
        failureRead_.reset();
        if (gauge_) gauge_->release();
    }

  private:
    // Its sizes now, and what it held at most before (which a crash that follows must pass
    // to count as one of memory).
    bool measureFrom() {
        const std::optional<Sizes> sizes = gauge_->sizes();
        if (!sizes) return false;
        from_ = *sizes;
        peakAddressSpace_ = sizes->addressSpace;
        peakResident_ = sizes->resident;
        // The kernel's account of its peak counts the copy of us that fork made before
        // its program ran.
        peakBefore_ = std::max(residentAtFork_, gauge_->peakResident());
        return true;
    }

    bool refuse(End end, std::string detail) {
        stop(end, std::move(detail));
        return false;
    }

    Watched stopped(End end, std::string detail) {
        stop(end, std::move(detail));
        return Watched::Stopped;
    }

    // Whether its resident memory grew past the bound since measured (which the
    // address-space limit cannot see under the address sanitizer, whose reservations come
    // before ready).
    bool passedMemory(size_t memoryBytes) {
        if (!from_) return false;
        const std::optional<Sizes> now = gauge_->sizes();
        if (!now) return false;
        peakAddressSpace_ = std::max(peakAddressSpace_, now->addressSpace);
        peakResident_ = std::max(peakResident_, now->resident);
        return now->resident > from_->resident && now->resident - from_->resident > memoryBytes;
    }

    // Its growth since measured: the most of its address space seen, or of its resident
    // memory (the kernel's peak when it passed the one before, else the most seen).
    size_t grewBy(const Reaped& reaped) const {
        const size_t space = peakAddressSpace_ - std::min(peakAddressSpace_, from_->addressSpace);
        const size_t peak = reaped.peakResident > peakBefore_ ? reaped.peakResident : peakResident_;
        const size_t resident = peak - std::min(peak, from_->resident);
        return std::max(space, resident);
    }

    Descriptor questionWrite_, answerRead_, failureRead_;
    StartedChild process_; // after the descriptors: it is reaped before they close
    std::optional<Gauge> gauge_;
    Clock::time_point started_;
    std::string path_;
    rlim_t processorLimit_ = RLIM_INFINITY; // its soft RLIMIT_CPU in this stretch
    size_t residentAtFork_ = 0;
    std::optional<Sizes> from_;
    size_t peakAddressSpace_ = 0;
    size_t peakResident_ = 0;
    size_t peakBefore_ = 0;
    std::optional<Ending> ending_;
    std::optional<StartFailure> startFailure_;
};

// A child asked once: the question until end of file once it is ready, the answer until
// it exits.
class Conversation final : public Exchange {
  public:
    Conversation(const std::string& question, const ProcessBounds& bounds, const std::atomic<bool>& cancelled)
        : question_(question), bounds_(bounds), cancelled_(cancelled) {}

    BoundedRun run(const std::vector<std::string>& command) {
        if (auto refused = child_.start(command, cancelled_, processorTimeLimit(bounds_.cpuSeconds), nullptr))
            return endedSo(std::move(*refused));
        const Child::Watched watched = child_.watch(Stretch{child_.started(), bounds_}, cancelled_, *this);
        const Reaped reaped = child_.finish(watched, *this);
        BoundedRun result = endedSo(child_.judge(reaped, bounds_.memoryBytes,
                                                 ready_ ? Ending{End::Answered, {}}
                                                        : Ending{End::Failed, "ended before it was ready"}));
        if (result.end == End::Answered) result.answer = std::move(answer_);
        return result;
    }

    int questionToWrite() const override { return ready_ ? child_.questionWrite().get() : -1; }

    void writeQuestion() override {
        Descriptor& pipe = child_.questionWrite();
        if (!pipe.isOpen()) return;
        const size_t left = question_.size() - written_;
        if (left > 0) written_ += child_.writeSome(question_.data() + written_, left);
        if (written_ == question_.size()) pipe.reset();
    }

    // Takes one chunk of the answer.
    Progress readAnswer(bool living) override {
        char chunk[kChunk];
        const ssize_t got = ::read(child_.answerRead().get(), chunk, sizeof chunk);
        // At the end of its output, it is judged by how it exits (before it is ready, an exit
        // or the clocks end it).
        if (auto none = child_.noBytes(got)) return *none;
        size_t from = 0;
        if (!ready_) {
            if (chunk[0] != kReadyByte)
                return child_.stop(End::Failed, "broke the protocol: its first byte was not the ready byte");
            from = 1;
            ready_ = true;
            if (living) {
                if (!child_.bindMemory(bounds_.memoryBytes, true)) return Progress::Stopped;
                writeQuestion();
            }
        }
        const size_t room = bounds_.answerBytes - std::min(bounds_.answerBytes, answer_.size());
        const size_t taken = std::min(room, static_cast<size_t>(got) - from);
        answer_.append(chunk + from, taken);
        if (taken < static_cast<size_t>(got) - from)
            return child_.stop(End::AnswerTooLong,
                               "wrote more than its " + std::to_string(bounds_.answerBytes) + " bytes");
        return Progress::Going;
    }

  private:
    const std::string& question_;
    const ProcessBounds& bounds_;
    const std::atomic<bool>& cancelled_;
    Child child_;
    bool ready_ = false;
    size_t written_ = 0;
    std::string answer_;
};

// A kept worker's start: its ready byte, alone.
class ReadyByte final : public Exchange {
  public:
    ReadyByte(Child& child, size_t memoryBytes) : child_(child), memoryBytes_(memoryBytes) {}

    int questionToWrite() const override { return -1; }
    void writeQuestion() override {}

    Progress readAnswer(bool living) override {
        if (ready_) return Progress::Done;
        char byte = 0;
        const ssize_t got = ::read(child_.answerRead().get(), &byte, 1);
        if (auto none = child_.noBytes(got)) return *none;
        if (byte != kReadyByte)
            return child_.stop(End::Failed, "broke the protocol: its first byte was not the ready byte");
        ready_ = true;
        if (living && !child_.bindMemory(memoryBytes_, false)) return Progress::Stopped;
        return Progress::Done;
    }

    bool ready() const { return ready_; }

  private:
    Child& child_;
    size_t memoryBytes_;
    bool ready_ = false;
};

// One question to a kept worker and its answer, each framed by its length.
class FramedQuestion final : public Exchange {
  public:
    FramedQuestion(Child& child, const std::string& question, size_t answerBytes)
        : child_(child), question_(question), questionLength_(encodeFrameLength(question.size())),
          answerBytes_(answerBytes) {}

    int questionToWrite() const override { return isAsked() ? -1 : child_.questionWrite().get(); }

    void writeQuestion() override {
        Descriptor& pipe = child_.questionWrite();
        if (!pipe.isOpen() || isAsked()) return;
        const bool inLength = written_ < questionLength_.size();
        const char* from = inLength ? questionLength_.data() + written_
                                    : question_.data() + (written_ - questionLength_.size());
        const size_t left = inLength ? questionLength_.size() - written_ : total() - written_;
        // A worker that closed its input cannot be asked again.
        written_ += child_.writeSome(from, left);
    }

    // Takes what it wrote, never past the end of its answer.
    Progress readAnswer(bool) override {
        if (isAnswered()) return Progress::Done;
        const int fd = child_.answerRead().get();
        ssize_t got = 0;
        if (!answerLength_) {
            got =
                ::read(fd, answerLengthBytes_.data() + lengthRead_, answerLengthBytes_.size() - lengthRead_);
            if (got > 0) lengthRead_ += static_cast<size_t>(got);
            if (lengthRead_ == answerLengthBytes_.size()) {
                const uint64_t length = decodeFrameLength(answerLengthBytes_);
                if (length > answerBytes_)
                    return child_.stop(End::AnswerTooLong, "said its answer had " + std::to_string(length) +
                                                               " bytes, more than its " +
                                                               std::to_string(answerBytes_));
                answerLength_ = static_cast<size_t>(length);
            }
        } else {
            char chunk[kChunk];
            got = ::read(fd, chunk, std::min(kChunk, *answerLength_ - answer_.size()));
            if (got > 0) answer_.append(chunk, static_cast<size_t>(got));
        }
        if (auto none = child_.noBytes(got)) return *none;
        return isAnswered() ? Progress::Done : Progress::Going;
    }

    bool isAsked() const { return written_ == total(); }
    bool isAnswered() const { return answerLength_ && answer_.size() == *answerLength_; }
    std::string takeAnswer() { return std::move(answer_); }

  private:
    size_t total() const { return questionLength_.size() + question_.size(); }

    Child& child_;
    const std::string& question_;
    const std::array<char, kFrameLengthBytes> questionLength_;
    size_t answerBytes_;
    size_t written_ = 0;
    std::array<char, kFrameLengthBytes> answerLengthBytes_{};
    size_t lengthRead_ = 0;
    std::optional<size_t> answerLength_;
    std::string answer_;
};

} // namespace

// BoundedWorker's insides, behind an interface so that what they hold stays in this file.
class Worker {
  public:
    virtual ~Worker() = default;
    virtual BoundedRun start(const std::vector<std::string>& command, const ProcessBounds& bounds,
                             const std::atomic<bool>& cancelled) = 0;
    virtual BoundedRun ask(const std::string& question, const ProcessBounds& bounds,
                           const std::atomic<bool>& cancelled) = 0;
    virtual bool alive() const = 0;
    virtual size_t grownBytes() const = 0;
    virtual double usedSeconds() const = 0;
};

namespace {

// One worker process from its start to its end, forked on a thread of its own.
class KeptWorker final : public Worker {
  public:
    BoundedRun start(const std::vector<std::string>& command, const ProcessBounds& bounds,
                     const std::atomic<bool>& cancelled) override {
        rlimit ours{RLIM_INFINITY, RLIM_INFINITY};
        ::getrlimit(RLIMIT_CPU, &ours);
        const rlimit processorTime{processorTimeFrom(0, bounds.cpuSeconds, ours.rlim_max), ours.rlim_max};
        if (auto refused = child_.start(command, cancelled, processorTime, &forkedOn_)) {
            release();
            return endedSo(std::move(*refused));
        }
        ReadyByte ready(child_, bounds.memoryBytes);
        Child::Watched watched = child_.watch(Stretch{child_.started(), bounds}, cancelled, ready);
        if (watched == Child::Watched::Done) {
            if (!child_.process().hasExited()) {
                readySizes_ = child_.gauge().sizes().value_or(Sizes{});
                return {End::Answered, {}, {}};
            }
            watched = Child::Watched::Exited; // said it was ready, and ended
        }
        const Reaped reaped = child_.finish(watched, ready);
        release();
        return endedSo(child_.judge(
            reaped, bounds.memoryBytes,
            Ending{End::Failed, ready.ready() ? "ended before it was asked" : "ended before it was ready"}));
    }

    BoundedRun ask(const std::string& question, const ProcessBounds& bounds,
                   const std::atomic<bool>& cancelled) override {
        const SigpipeHeld sigpipe;
        StartedChild& process = child_.process();
        if (!process.isRunning()) return {End::Failed, {}, "no worker to ask"};
        if (cancelled.load()) return retire({End::Cancelled, "cancelled"});
        if (process.hasExited()) {
            process.killGroup();
            const Reaped reaped = process.reap();
            release();
            return {End::Failed, {}, "ended between questions (" + describeStatus(reaped.status) + ")"};
        }
        if (auto outOfTurn = wroteOutOfTurn("between questions")) return retire(*outOfTurn);

        const Stretch stretch{Clock::now(), bounds, child_.gauge().processorSeconds()};
        if (!child_.bindProcessorTime(stretch.processorFrom, bounds.cpuSeconds) ||
            !child_.bindMemory(bounds.memoryBytes, false))
            return retire(*child_.ending());
        FramedQuestion exchange(child_, question, bounds.answerBytes);
        Child::Watched watched = child_.watch(stretch, cancelled, exchange);
        if (watched == Child::Watched::Done) {
            if (!exchange.isAsked())
                child_.stop(End::Failed, "broke the protocol: answered before it read all of its question");
            else if (auto outOfTurn = wroteOutOfTurn("after its answer"))
                child_.stop(outOfTurn->end, outOfTurn->detail);
            else
                return {End::Answered, exchange.takeAnswer(), {}};
            watched = Child::Watched::Stopped;
        }
        const Reaped reaped = child_.finish(watched, exchange);
        release();
        // It answered, then ended by itself: the answer is whole, and the worker gone.
        if (watched == Child::Watched::Exited && exchange.isAsked() && exchange.isAnswered())
            return {End::Answered, exchange.takeAnswer(), {}};
        return endedSo(
            child_.judge(reaped, bounds.memoryBytes, Ending{End::Failed, "ended before it answered"}));
    }

    bool alive() const override { return child_.process().isRunning() && !child_.process().hasExited(); }

    size_t grownBytes() const override {
        if (!child_.process().isRunning()) return 0;
        const std::optional<Sizes> now = child_.gauge().sizes();
        if (!now) return 0;
        return std::max(now->addressSpace - std::min(now->addressSpace, readySizes_.addressSpace),
                        now->resident - std::min(now->resident, readySizes_.resident));
    }

    double usedSeconds() const override {
        return child_.hasStarted() ? child_.gauge().processorSeconds() : 0;
    }

  private:
    // Anything it wrote, or the end of its output, where no answer was due: a protocol it
    // broke, and bytes that would be taken for the next answer.
    std::optional<Ending> wroteOutOfTurn(const std::string& when) {
        char byte = 0;
        const ssize_t got = child_.answerRead().isOpen() ? ::read(child_.answerRead().get(), &byte, 1) : 0;
        if (got > 0) return Ending{End::Failed, "broke the protocol: wrote " + when};
        if (got == 0) return Ending{End::Failed, "broke the protocol: closed its output " + when};
        return std::nullopt;
    }

    BoundedRun retire(Ending ending) {
        child_.process().killGroup();
        child_.process().reap();
        release();
        return endedSo(std::move(ending));
    }

    // Once the worker has been reaped (or never started): what it held is closed, and the
    // thread it was forked on ends.
    void release() {
        child_.release();
        forkedOn_.finish();
    }

    ForkingThread forkedOn_; // before the child: it ends after the child is reaped
    Child child_;
    Sizes readySizes_;
};

} // namespace
} // namespace bounded

BoundedRun runBounded(const std::vector<std::string>& command, const std::string& question,
                      const ProcessBounds& bounds, const std::atomic<bool>& cancelled) {
    const bounded::SigpipeHeld sigpipe;
    bounded::Conversation conversation(question, bounds, cancelled);
    return conversation.run(command);
}

BoundedWorker::BoundedWorker() = default;
BoundedWorker::~BoundedWorker() = default;
BoundedWorker::BoundedWorker(BoundedWorker&&) noexcept = default;
BoundedWorker& BoundedWorker::operator=(BoundedWorker&&) noexcept = default;

BoundedRun BoundedWorker::start(const std::vector<std::string>& command, const ProcessBounds& bounds,
                                const std::atomic<bool>& cancelled) {
    worker_.reset(); // the worker held before ends first
    worker_ = std::make_unique<bounded::KeptWorker>();
    return worker_->start(command, bounds, cancelled);
}

BoundedRun BoundedWorker::ask(const std::string& question, const ProcessBounds& bounds,
                              const std::atomic<bool>& cancelled) {
    if (!worker_) return {BoundedRun::End::Failed, {}, "no worker to ask"};
    return worker_->ask(question, bounds, cancelled);
}

bool BoundedWorker::alive() const {
    return worker_ && worker_->alive();
}

size_t BoundedWorker::grownBytes() const {
    return worker_ ? worker_->grownBytes() : 0;
}

double BoundedWorker::usedSeconds() const {
    return worker_ ? worker_->usedSeconds() : 0;
}

} // namespace plat
