#include "platform/foundation/BoundedProcess.h"

#include "platform/foundation/ChildEnvironment.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <optional>
#include <poll.h>
#include <pthread.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <system_error>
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

// RLIMIT_CPU for the child: the bound rounded up to whole seconds (SIGXCPU), SIGKILL a
// second later; never above our own hard limit, which the child could not raise.
rlimit processorTimeLimit(double cpuSeconds) {
    const double whole = std::max(1.0, std::ceil(std::min(cpuSeconds, 1e9)));
    rlimit ours{RLIM_INFINITY, RLIM_INFINITY};
    ::getrlimit(RLIMIT_CPU, &ours);
    const rlim_t soft = std::min(static_cast<rlim_t>(whole), ours.rlim_max);
    return {soft, std::min(soft + 1, ours.rlim_max)};
}

// The child's sizes from /proc/PID/statm, in bytes.
struct Sizes {
    size_t addressSpace = 0;
    size_t resident = 0;
};

// Reads the processor time and sizes of a running child.
class Gauge {
  public:
    explicit Gauge(pid_t pid) {
        if (::clock_getcpuclockid(pid, &clock_) == 0) hasClock_ = true;
        const std::string statm = "/proc/" + std::to_string(pid) + "/statm";
        statm_.reset(::open(statm.c_str(), O_RDONLY | O_CLOEXEC));
    }

    // Its processor time so far, user and system; the last one read once it has ended.
    double processorSeconds() {
        timespec now{};
        if (hasClock_ && ::clock_gettime(clock_, &now) == 0)
            seconds_ = double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
        return seconds_;
    }

    std::optional<Sizes> sizes() const {
        char text[128];
        const ssize_t got = statm_.isOpen() ? ::pread(statm_.get(), text, sizeof text - 1, 0) : -1;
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

  private:
    clockid_t clock_{};
    bool hasClock_ = false;
    double seconds_ = 0;
    Descriptor statm_;
};

// How a child ended, as waitpid and getrusage tell it.
struct Reaped {
    bool waited = false; // false: the status was gone (SIGCHLD ignored program-wide)
    int status = 0;
    double processorSeconds = 0;
    size_t peakResident = 0;
};

// The child process while it may run: ended with its group and reaped at the latest when
// this goes, whatever path leaves runBounded.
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

    // Forks and starts `plan`; false (errno set) when no process could be made.
    bool start(const ChildPlan& plan) {
        pid_ = ::fork();
        if (pid_ < 0) return false;
        if (pid_ == 0) becomeBoundedChild(plan);
        // The child does this too; whichever comes first, the group exists before either
        // side goes on, so that killing the group never misses the child.
        ::setpgid(pid_, pid_);
        return true;
    }

    pid_t pid() const { return pid_; }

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

// One run: the pipes, the child, and what has passed between them.
class Conversation {
  public:
    Conversation(const std::string& question, const ProcessBounds& bounds, const std::atomic<bool>& cancelled)
        : question_(question), bounds_(bounds), cancelled_(cancelled) {}

    BoundedRun run(const std::vector<std::string>& command) {
        if (command.empty() || command.front().empty()) return {End::CannotStart, {}, "no program given"};
        path_ = command.front();
        if (cancelled_.load()) return {End::Cancelled, {}, "cancelled"};
        if (auto failed = start(command)) return {End::CannotStart, {}, *failed};
        const bool exited = watch();
        child_.killGroup();
        if (exited) takeWhatIsLeft();
        takeStartFailure();
        const Reaped reaped = child_.reap();
        BoundedRun result;
        const Ending ending = classify(reaped);
        result.end = ending.end;
        result.detail = ending.detail;
        if (result.end == End::Answered) result.answer = std::move(answer_);
        return result;
    }

  private:
    // Makes the pipes and the child; what went wrong, when something did.
    std::optional<std::string> start(const std::vector<std::string>& command) {
        Descriptor questionRead, answerWrite, failureWrite;
        if (!makePipe(questionRead, questionWrite_) || !makePipe(answerRead_, answerWrite) ||
            !makePipe(failureRead_, failureWrite))
            return "cannot make its pipes: " + describeError(errno);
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
        plan.processorTime = processorTimeLimit(bounds_.cpuSeconds);
        plan.filter = filter.program();

        started_ = Clock::now();
        if (!child_.start(plan)) return "cannot start a process: " + describeError(errno);
        gauge_.emplace(child_.pid());
        return std::nullopt;
    }

    // Waits for the answer and the child's end within the bounds; true when the child
    // exited by itself, false when it is to be killed (ending_ says why).
    bool watch() {
        const auto deadline =
            started_ + std::chrono::duration_cast<Clock::duration>(
                           std::chrono::duration<double>(std::min(bounds_.wallSeconds, 1e9)));
        for (;;) {
            if (cancelled_.load()) return stop(End::Cancelled, "cancelled");
            if (Clock::now() >= deadline)
                return stop(End::TooLong, "took more than its " + seconds(bounds_.wallSeconds));
            if (gauge_->processorSeconds() >= bounds_.cpuSeconds)
                return stop(End::TooLong,
                            "used more than its " + seconds(bounds_.cpuSeconds) + " of processor time");
            if (passedMemory()) return stop(End::TooMuchMemory, "held more memory than its bound");
            if (child_.hasExited()) return true;

            std::array<pollfd, 3> fds{{{answerRead_.get(), POLLIN, 0},
                                       {ready_ ? questionWrite_.get() : -1, POLLOUT, 0},
                                       {failureRead_.get(), POLLIN, 0}}};
            if (::poll(fds.data(), fds.size(), kTickMilliseconds) < 0 && errno != EINTR)
                return stop(End::Failed, "cannot wait for it: " + describeError(errno));
            if (fds[2].revents != 0) takeStartFailure();
            if (fds[1].revents != 0) writeQuestion();
            if (fds[0].revents != 0 && readAnswer(true) == Read::Stopped) return false;
        }
    }

    bool stop(End end, std::string detail) {
        ending_ = Ending{end, std::move(detail)};
        return false;
    }

    // Whether its resident memory grew past the bound since ready (which the address-space
    // limit cannot see under the address sanitizer, whose reservations come before ready).
    bool passedMemory() {
        if (!readySizes_) return false;
        const std::optional<Sizes> now = gauge_->sizes();
        if (!now) return false;
        peakAddressSpace_ = std::max(peakAddressSpace_, now->addressSpace);
        return now->resident > readySizes_->resident &&
               now->resident - readySizes_->resident > bounds_.memoryBytes;
    }

    void writeQuestion() {
        if (!questionWrite_.isOpen()) return;
        const size_t left = question_.size() - written_;
        if (left > 0) {
            const ssize_t put =
                ::write(questionWrite_.get(), question_.data() + written_, std::min(left, kChunk));
            if (put > 0) written_ += static_cast<size_t>(put);
            // A child that closed its input (EPIPE) may still answer; it is judged by its answer.
            if (put < 0 && errno != EAGAIN && errno != EINTR) questionWrite_.reset();
        }
        if (written_ == question_.size()) questionWrite_.reset();
    }

    enum class Read { Taken, Nothing, Closed, Stopped };

    // Takes one chunk of the answer; Stopped when the child must be killed for it (ending_
    // says why). `living`: the child has not exited, so it can be measured at ready and
    // asked its question.
    Read readAnswer(bool living) {
        char chunk[kChunk];
        const ssize_t got = ::read(answerRead_.get(), chunk, sizeof chunk);
        if (got < 0 && (errno == EAGAIN || errno == EINTR)) return Read::Nothing;
        if (got < 0) {
            stop(End::Failed, "cannot read its answer: " + describeError(errno));
            return Read::Stopped;
        }
        if (got == 0) {
            // Judged by how it exits (before it is ready, an exit or the clocks end it).
            answerRead_.reset();
            return Read::Closed;
        }
        size_t from = 0;
        if (!ready_) {
            if (chunk[0] != kReadyByte) {
                stop(End::Failed, "broke the protocol: its first byte was not the ready byte");
                return Read::Stopped;
            }
            from = 1;
            ready_ = true;
            if (living) {
                if (!bindMemory()) return Read::Stopped;
                writeQuestion();
            }
        }
        const size_t room = bounds_.answerBytes - std::min(bounds_.answerBytes, answer_.size());
        const size_t taken = std::min(room, static_cast<size_t>(got) - from);
        answer_.append(chunk + from, taken);
        if (taken < static_cast<size_t>(got) - from) {
            stop(End::AnswerTooLong, "wrote more than its " + std::to_string(bounds_.answerBytes) + " bytes");
            return Read::Stopped;
        }
        return Read::Taken;
    }

    // At ready: its address space may grow by the bound from here. A child that ended
    // meanwhile is judged by how it ended.
    bool bindMemory() {
        const std::optional<Sizes> sizes = gauge_->sizes();
        if (!sizes) return child_.hasExited() || stop(End::CannotStart, "cannot read its size");
        const rlim_t limit = sizes->addressSpace > RLIM_INFINITY - 1 - bounds_.memoryBytes
                                 ? RLIM_INFINITY
                                 : sizes->addressSpace + bounds_.memoryBytes;
        const rlimit addressSpace{limit, limit};
        if (::prlimit(child_.pid(), RLIMIT_AS, &addressSpace, nullptr) != 0)
            return child_.hasExited() ||
                   stop(End::CannotStart, "cannot bound its memory: " + describeError(errno));
        readySizes_ = *sizes;
        peakAddressSpace_ = sizes->addressSpace;
        return true;
    }

    // After the child exited: what it wrote is in the pipe already, and nothing more
    // comes from its group once killed.
    void takeWhatIsLeft() {
        while (answerRead_.isOpen() && readAnswer(false) == Read::Taken) {
        }
    }

    void takeStartFailure() {
        if (!failureRead_.isOpen()) return;
        StartFailure failure{};
        const ssize_t got = ::read(failureRead_.get(), &failure, sizeof failure);
        if (got == sizeof failure) startFailure_ = failure;
        if (got >= 0) failureRead_.reset(); // a record, or the end that execve makes
    }

    Ending classify(const Reaped& reaped) const {
        const int status = reaped.status;
        if (startFailure_) {
            const Step step = static_cast<Step>(startFailure_->step);
            const std::string error = describeError(startFailure_->error);
            if (step == Step::Program) return {End::CannotStart, "cannot run " + path_ + ": " + error};
            return {End::CannotStart, std::string("cannot set up ") + stepName(step) + ": " + error};
        }
        if (ending_) return *ending_;
        if (!reaped.waited) return {End::Failed, "ended unseen"};
        if (WIFEXITED(status) && WEXITSTATUS(status) == 0) {
            if (ready_) return {End::Answered, {}};
            return {End::Failed, "ended before it was ready"};
        }
        if (WIFEXITED(status) && WEXITSTATUS(status) == kExitOutOfMemory)
            return {End::TooMuchMemory, "ran out of memory"};
        const std::string how = WIFSIGNALED(status) ? "killed by signal " + std::to_string(WTERMSIG(status))
                                                    : "exit status " + std::to_string(WEXITSTATUS(status));
        if (WIFSIGNALED(status) &&
            (WTERMSIG(status) == SIGXCPU ||
             (WTERMSIG(status) == SIGKILL &&
              reaped.processorSeconds >= double(processorTimeLimit(bounds_.cpuSeconds).rlim_cur))))
            return {End::TooLong, how + " at its processor time"};
        // A failed allocation in C code crashes rather than exits with kExitOutOfMemory.
        if (readySizes_ && grewBy(reaped) >= bounds_.memoryBytes - bounds_.memoryBytes / 4)
            return {End::TooMuchMemory, how + " near its memory bound"};
        return {End::Failed, how};
    }

    // Its growth since ready: the most of its address space seen, or of its resident memory.
    size_t grewBy(const Reaped& reaped) const {
        const size_t space = peakAddressSpace_ - std::min(peakAddressSpace_, readySizes_->addressSpace);
        const size_t resident = reaped.peakResident - std::min(reaped.peakResident, readySizes_->resident);
        return std::max(space, resident);
    }

    const std::string& question_;
    const ProcessBounds& bounds_;
    const std::atomic<bool>& cancelled_;
    Descriptor questionWrite_, answerRead_, failureRead_;
    StartedChild child_; // after the descriptors: it is reaped before they close
    std::optional<Gauge> gauge_;
    Clock::time_point started_;
    std::string path_;
    bool ready_ = false;
    std::optional<Sizes> readySizes_; // measured at ready
    size_t peakAddressSpace_ = 0;
    size_t written_ = 0;
    std::string answer_;
    std::optional<Ending> ending_;
    std::optional<StartFailure> startFailure_;
};

} // namespace
} // namespace bounded

BoundedRun runBounded(const std::vector<std::string>& command, const std::string& question,
                      const ProcessBounds& bounds, const std::atomic<bool>& cancelled) {
    const bounded::SigpipeHeld sigpipe;
    bounded::Conversation conversation(question, bounds, cancelled);
    return conversation.run(command);
}

} // namespace plat
