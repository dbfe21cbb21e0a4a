#include "platform/ui/backends/pageworker/PageWorkers.h"

#include "platform/foundation/Paths.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/WebPageWire.h"
#include "platform/ui/render/WebPagePainting.h"

#include <atomic>
#include <list>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace plat::pageworker {

namespace {

// A sanitizer's code runs several times slower and holds several times the memory
// (shadow, red zones, freed memory kept in quarantine).
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr double kSlowerBuild = 4.0;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
constexpr double kSlowerBuild = 4.0;
#else
constexpr double kSlowerBuild = 1.0;
#endif
#else
constexpr double kSlowerBuild = 1.0;
#endif

WebPageLayoutOutcome outcomeOf(const BoundedRun& run) {
    switch (run.end) {
    case BoundedRun::End::Answered:
        if (auto answer = decodeAnswer(run.answer)) {
            if (auto* refusal = std::get_if<WebPageRefusal>(&*answer)) return *refusal;
            return std::make_shared<const WebPageLayout>(std::move(std::get<WebPageLayout>(*answer)));
        }
        return WebPageRefusal::NotLaidOut;
    case BoundedRun::End::TooLong:
        return WebPageRefusal::TooLong;
    case BoundedRun::End::TooMuchMemory:
    case BoundedRun::End::AnswerTooLong:
        return WebPageRefusal::TooMuchMemory;
    case BoundedRun::End::Failed:
    case BoundedRun::End::Cancelled:
    case BoundedRun::End::CannotStart:
        break;
    }
    return WebPageRefusal::NotLaidOut;
}

// The page worker program's command and bounds, and the layouts in its workers: idle
// workers are kept for the next pages, and a spare is started ahead of them, because a
// worker's start (a program of a hundred libraries, its fonts) costs more than most pages'
// layouts.
class IdleWorkers {
  public:
    IdleWorkers(std::vector<std::string> command, const ProcessBounds& bounds)
        : command_(std::move(command)), bounds_(bounds) {}

    ~IdleWorkers() {
        closing_ = true;
        if (spare_.joinable()) spare_.join();
    }

    // Starts a spare in the background, so that the first page finds one ready.
    void startSpare() {
        spare_ = std::thread([this] {
            BoundedWorker worker;
            if (worker.start(command_, bounds_, closing_).end == BoundedRun::End::Answered)
                keep(std::move(worker));
        });
    }

    // The layout of a page: a ready worker asked, or a new one started and asked; kept after.
    BoundedRun layOut(const std::string& question, const std::atomic<bool>& cancelled) {
        std::optional<BoundedWorker> worker = take();
        if (!worker) {
            worker.emplace();
            const BoundedRun started = worker->start(command_, bounds_, cancelled);
            if (started.end != BoundedRun::End::Answered) return started;
        }
        BoundedRun run = worker->ask(question, bounds_, cancelled);
        if (run.end == BoundedRun::End::Answered) keep(std::move(*worker));
        return run;
    }

    const ProcessBounds& bounds() const { return bounds_; }

  private:
    // A ready worker, or none.
    std::optional<BoundedWorker> take() {
        std::lock_guard lock(mutex_);
        if (idle_.empty()) return std::nullopt;
        std::optional<BoundedWorker> worker(std::move(idle_.back()));
        idle_.pop_back();
        return worker;
    }

    // A worker done with a page: kept for the next unless it died, has grown past what an
    // idle worker may hold, or enough are kept.
    void keep(BoundedWorker worker) {
        if (!worker.alive() || worker.grownBytes() > kMostGrowthKept || closing_) return;
        std::lock_guard lock(mutex_);
        if (idle_.size() < kMostKept) idle_.push_back(std::move(worker));
    }

    static constexpr size_t kMostKept = 2;
    static constexpr size_t kMostGrowthKept = size_t(64) << 20;

    std::vector<std::string> command_;
    ProcessBounds bounds_;
    std::atomic<bool> closing_{false};
    std::mutex mutex_;
    std::vector<BoundedWorker> idle_;
    std::thread spare_;
};

// A layout's thread and what it shares with the job and the engine.
struct Layout {
    std::atomic<bool> cancelled{false};
    std::atomic<bool> finished{false};
    std::thread thread;
};

class Job final : public WebPageLayoutJob {
  public:
    explicit Job(std::shared_ptr<Layout> layout) : layout_(std::move(layout)) {}
    ~Job() override { layout_->cancelled = true; }

  private:
    std::shared_ptr<Layout> layout_;
};

class Engine final : public WebPageEngine {
  public:
    Engine(std::vector<std::string> command, std::shared_ptr<TextRasterizer> text,
           const ProcessBounds& bounds)
        : text_(std::move(text)), idle_(std::move(command), bounds) {
        idle_.startSpare();
    }

    ~Engine() override {
        for (auto& layout : layouts_)
            layout->cancelled = true;
        for (auto& layout : layouts_)
            layout->thread.join();
    }

    std::unique_ptr<WebPageLayoutJob> layOut(WebPageRequest request,
                                             std::function<void(WebPageLayoutOutcome)> done) override {
        joinFinished();
        auto layout = std::make_shared<Layout>();
        RunLoop& loop = RunLoop::main();
        // A worker past its wall clock, at its start or at the page, is killed: its end holds
        // the clock until then.
        const uint64_t work = loop.beginBoundedExternalWork(2 * idle_.bounds().wallSeconds + 1.0);
        layout->thread = std::thread(
            [this, layout, &loop, work, done = std::move(done), question = encodeRequest(request)]() mutable {
                const BoundedRun run = idle_.layOut(question, layout->cancelled);
                WebPageLayoutOutcome outcome = outcomeOf(run);
                // The work ends where its outcome lands, so that a virtual clock cannot pass it.
                loop.post([layout, &loop, work, done = std::move(done), outcome = std::move(outcome)] {
                    loop.endBoundedExternalWork(work);
                    if (!layout->cancelled) done(outcome);
                });
                layout->finished = true;
            });
        layouts_.push_back(layout);
        return std::make_unique<Job>(layout);
    }

    std::unique_ptr<WebPagePainter> makePainter() override { return makeWebPagePainter(text_); }

  private:
    void joinFinished() {
        for (auto it = layouts_.begin(); it != layouts_.end();) {
            if (!(*it)->finished) {
                ++it;
                continue;
            }
            (*it)->thread.join();
            it = layouts_.erase(it);
        }
    }

    std::shared_ptr<TextRasterizer> text_;
    IdleWorkers idle_;                           // destroyed after the layouts' threads are joined
    std::list<std::shared_ptr<Layout>> layouts_; // main thread only
};

} // namespace

ProcessBounds pageWorkerBounds() {
    ProcessBounds bounds;
    bounds.cpuSeconds = 1.5 * kSlowerBuild;
    bounds.wallSeconds = 10.0 * kSlowerBuild;
    bounds.memoryBytes = (size_t(256) << 20) * size_t(kSlowerBuild);
    bounds.answerBytes = size_t(64) << 20;
    return bounds;
}

std::string pageWorkerBesideProgram() {
    const std::string program = "jibberloo-page-worker";
    return Paths::appendPathComponent(Paths::executableDirectory(), program);
}

std::unique_ptr<WebPageEngine> makeWebPageEngine(std::vector<std::string> command,
                                                 std::shared_ptr<TextRasterizer> text,
                                                 const ProcessBounds& bounds) {
    return std::make_unique<Engine>(std::move(command), std::move(text), bounds);
}

} // namespace plat::pageworker
