// The speech path against its budget: detection, the three voice pipelines, the talk
// levels and the six-voice read-out over about a minute of spoken sentences, reported
// as a real-time factor ("x_realtime": seconds of microphone input per second of one
// core). Beside it, on the same input: three bare SoundTouch pipelines with the same
// settings fed exactly the calls the speech path makes on its own (the samples it takes,
// not the whole input: it skips what comes while it reads a chorus out), and the
// soundstretch program doing the same three voices' transforms on the file (its -speech
// setting is our 40/15/8 ms sequence, seek window and overlap).
#include "HeadlessRunFixture.h"
#include "audio/fft/PitchPipeline.h"
#include "audio/fft/SoundProcessing.h"

#include <benchmark/benchmark.h>
#include <sndfile.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using bench_support::mustRun;
using bench_support::spawnAndWait;

constexpr int kRate = 11025;
constexpr int kMicBuffer = 1103;

const char* const kSentences[] = {
    "Once upon a time a small family of bacteria lived on a warm red membrane.",
    "They listened to every sound that reached them, and they liked voices best of all.",
    "Whenever somebody spoke, they waited politely until the speaker had finished.",
    "Then they sang the words back, a little higher and a little faster, all together.",
    "The youngest one always started a moment too early.",
    "The oldest one always came in last and sang the lowest part.",
    "Some days they were tickled, thrown about, or fed a donut until they split in two.",
    "On other days a pill bounced between them and popped whoever it touched.",
    "Nobody minded for long, because the next voice was never far away.",
    "If you talk to them for a minute, they will answer you for a minute too.",
    "Try counting from one to ten, slowly, and listen to the chorus that follows.",
    "Or sing them a song, and hear six little voices take it over.",
};

// The spoken input, made once per run in a folder removed at exit.
struct SpokenInput {
    std::filesystem::path dir;
    std::string wav;
    std::vector<int16_t> samples;

    SpokenInput() {
        char pattern[] = "/tmp/jibberloo-speech-bench-XXXXXX";
        if (!mkdtemp(pattern)) throw std::runtime_error("no scratch folder");
        dir = pattern;
        std::string ssml = "<speak>";
        for (const char* sentence : kSentences)
            ssml += std::string(sentence) + " <break time=\"900ms\"/> ";
        ssml += "</speak>";
        const std::string raw = (dir / "raw.wav").string();
        const std::string shaped = (dir / "shaped.wav").string();
        const std::string noise = (dir / "noise.wav").string();
        wav = (dir / "speech.wav").string();
        mustRun({"espeak-ng", "-m", "-s", "150", "-w", raw, ssml});
        mustRun({"sox", raw, "-r", "11025", "-c", "1", "-b", "16", shaped, "pad", "1.0", "1.0"});
        mustRun({"sox", shaped, noise, "synth", "pinknoise", "vol", "-50", "dB"});
        mustRun({"sox", "-m", "-v", "1", shaped, "-v", "1", noise, "-b", "16", wav});

        SF_INFO info{};
        SNDFILE* file = sf_open(wav.c_str(), SFM_READ, &info);
        if (!file || info.samplerate != kRate || info.channels != 1)
            throw std::runtime_error("bad input " + wav);
        samples.resize(static_cast<size_t>(info.frames));
        sf_readf_short(file, samples.data(), info.frames);
        sf_close(file);
    }
    ~SpokenInput() {
        std::error_code ignored;
        std::filesystem::remove_all(dir, ignored);
    }
    double seconds() const { return static_cast<double>(samples.size()) / kRate; }
};

const SpokenInput& spokenInput() {
    static const SpokenInput input;
    return input;
}

void reportRealTime(benchmark::State& state, double inputSeconds) {
    state.counters["x_realtime"] =
        benchmark::Counter(inputSeconds, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["input_s"] = inputSeconds;
}

// The application's cycle over the whole input: buffers of 0.1 s, the flush once the
// utterance is over, the six-voice chorus read out 1024 samples at a time, then a clear for
// the next one. Returns the utterances repeated.
long runSpeechPath(SoundProcessing& processing, const std::vector<int16_t>& samples) {
    int16_t chorus[1024];
    long utterances = 0;
    bool flushed = false;
    for (size_t at = 0; at < samples.size(); at += kMicBuffer) {
        const int n = static_cast<int>(std::min<size_t>(kMicBuffer, samples.size() - at));
        if (!processing.mProcessingDone) {
            processing.Add16BitData(samples.data() + at, static_cast<unsigned>(n));
            continue;
        }
        if (!flushed) {
            processing.FlushProcessingBuffer();
            flushed = true;
            continue;
        }
        unsigned position = 0;
        for (int got; (got = processing.ReadFromBuffer(chorus, position, 1024)) > 0;)
            position += static_cast<unsigned>(got);
        benchmark::DoNotOptimize(chorus);
        ++utterances;
        processing.mClearRequested = true;
        flushed = false;
        processing.Add16BitData(samples.data() + at, static_cast<unsigned>(n));
    }
    processing.mClearRequested = true;
    return utterances;
}

void BM_SpeechPath(benchmark::State& state) {
    const SpokenInput& input = spokenInput();
    SoundProcessing processing(165375, 2048);
    processing.SetVoicesCount(6);
    long utterances = 0;
    for (auto _ : state)
        utterances += runSpeechPath(processing, input.samples);
    reportRealTime(state, input.seconds());
    state.counters["utterances"] =
        benchmark::Counter(static_cast<double>(utterances), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_SpeechPath)->Unit(benchmark::kMillisecond);

// Every call the speech path made on its voice pipelines, in order, with the samples it put.
struct PipelineCalls {
    enum class Kind { Put, Receive, Flush, Clear };
    struct Call {
        Kind kind;
        size_t pipeline; // in the order the pipelines were made
        int count;       // samples put, or the most asked for
        size_t offset;   // Put: where its samples start in `samples`
    };
    std::vector<int> semitones; // of each pipeline
    std::vector<Call> calls;
    std::vector<float> samples;
};

// A SoundTouch pipeline that notes every call made on it.
class NotingPipeline final : public PitchPipeline {
  public:
    NotingPipeline(PipelineCalls& log, int semitones)
        : log_(log), index_(log.semitones.size()), inner_(makeSoundTouchPipeline(semitones)) {
        log.semitones.push_back(semitones);
    }
    void putSamples(const float* samples, int count) override {
        log_.calls.push_back({PipelineCalls::Kind::Put, index_, count, log_.samples.size()});
        log_.samples.insert(log_.samples.end(), samples, samples + std::max(count, 0));
        inner_->putSamples(samples, count);
    }
    int receiveSamples(float* out, int maxCount) override {
        log_.calls.push_back({PipelineCalls::Kind::Receive, index_, maxCount, 0});
        return inner_->receiveSamples(out, maxCount);
    }
    void flush() override {
        log_.calls.push_back({PipelineCalls::Kind::Flush, index_, 0, 0});
        inner_->flush();
    }
    void clear() override {
        log_.calls.push_back({PipelineCalls::Kind::Clear, index_, 0, 0});
        inner_->clear();
    }
    double speedRatio() const override { return inner_->speedRatio(); }

  private:
    PipelineCalls& log_;
    const size_t index_;
    std::unique_ptr<PitchPipeline> inner_;
};

// The calls of one pass of the speech path over the input, noted once.
const PipelineCalls& speechPathCalls() {
    static const PipelineCalls calls = [] {
        PipelineCalls log;
        SoundProcessing processing(
            165375, 2048, [&log](int semitones) { return std::make_unique<NotingPipeline>(log, semitones); });
        processing.SetVoicesCount(6);
        log.calls.clear(); // the clears of its construction are not part of a pass
        runSpeechPath(processing, spokenInput().samples);
        return log;
    }();
    return calls;
}

// The floor: the same SoundTouch pipelines alone, fed the speech path's calls.
void BM_ThreeBarePipelines(benchmark::State& state) {
    const SpokenInput& input = spokenInput();
    const PipelineCalls& log = speechPathCalls();
    std::vector<float> out(4096);
    size_t put = 0;
    for (const PipelineCalls::Call& call : log.calls)
        if (call.kind == PipelineCalls::Kind::Put) put += size_t(call.count);
    for (auto _ : state) {
        std::vector<std::unique_ptr<PitchPipeline>> pipelines;
        for (int semitones : log.semitones)
            pipelines.push_back(makeSoundTouchPipeline(semitones));
        for (const PipelineCalls::Call& call : log.calls) {
            PitchPipeline& pipeline = *pipelines[call.pipeline];
            switch (call.kind) {
            case PipelineCalls::Kind::Put:
                pipeline.putSamples(log.samples.data() + call.offset, call.count);
                break;
            case PipelineCalls::Kind::Receive:
                if (size_t(call.count) > out.size()) out.resize(size_t(call.count));
                pipeline.receiveSamples(out.data(), call.count);
                break;
            case PipelineCalls::Kind::Flush:
                pipeline.flush();
                break;
            case PipelineCalls::Kind::Clear:
                pipeline.clear();
                break;
            }
        }
        benchmark::DoNotOptimize(out.data());
    }
    reportRealTime(state, input.seconds());
    state.counters["pipelines"] = double(log.semitones.size());
    // The share of the input the speech path put into each pipeline.
    state.counters["input_share"] = double(put) / double(log.semitones.size()) / double(input.samples.size());
}
BENCHMARK(BM_ThreeBarePipelines)->Unit(benchmark::kMillisecond);

// The command-line tool with each of the three voices' settings, file to file (includes
// starting the process three times and the file input and output). Timed by the processor
// time of the three processes, as the others are by this one's.
void BM_Soundstretch(benchmark::State& state) {
    const SpokenInput& input = spokenInput();
    const std::string out = (input.dir / "soundstretch-out.wav").string();
    for (auto _ : state) {
        double total = 0;
        for (const char* pitch : {"-pitch=6", "-pitch=2", "-pitch=10"}) {
            double cpu = 0;
            if (spawnAndWait({"soundstretch", input.wav, out, pitch, "-rate=15", "-naa", "-speech"}, &cpu) !=
                0) {
                state.SkipWithError("soundstretch failed");
                return;
            }
            total += cpu;
        }
        state.SetIterationTime(total);
    }
    reportRealTime(state, input.seconds());
}
BENCHMARK(BM_Soundstretch)->Unit(benchmark::kMillisecond)->UseManualTime();

} // namespace

BENCHMARK_MAIN();
