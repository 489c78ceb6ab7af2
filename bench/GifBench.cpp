// Our load plus decoding every frame to ARGB against giflib's DGifSlurp plus
// expanding every frame's indices through its colour table, on the same bytes.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "Files.h"
#include "GifImage.h"
#include "GiflibReference.h"
#include "Sprites.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// What one pair of benchmarks decodes.
struct Sample {
    // Must hold no slash: the reporter takes the text between the first and second slash of a
    // benchmark's name as its table key.
    std::string Name;          // the benchmarks' name after "giflib/" and "lumaris/"
    std::vector<Bytes> Files;  // every file, decoded once an iteration
};

// Ours: the load (which checks every frame) and every frame decoded into one
// reused bitmap, as the exporter does.
std::size_t DecodeWithLumaris(const Bytes& file, lumaris::TBitmap32& target) {
    // The image object is new for each call, so every iteration pays for the load again; only the
    // bitmap is carried over.
    lumaris::TGIFImage gif;
    gif.LoadFromBytes(file, "bench");
    std::size_t bytes = 0;
    for (std::size_t i = 0; i < gif.Images().size(); ++i) {
        gif.AssignFrame(i, target);
        // Keeps the compiler from dropping pixel writes that nothing else reads.
        benchmark::DoNotOptimize(target.Bits());
        bytes += target.PixelCount() * 4;
    }
    return bytes;
}

// The callback adds up the output size frame by frame at 4 bytes a pixel, so a 100 x 50 frame
// counts 20000 bytes. One argb buffer serves all iterations.
void BenchGiflib(benchmark::State& state, const Sample* sample) {
    std::vector<lumaris::TColor32> argb;
    std::size_t bytes = 0;
    for (auto _ : state) {
        for (const Bytes& file : sample->Files) {
            lumaris::test::DecodeWithGiflib(file, argb, [&](const lumaris::test::GiflibFrame& frame) {
                bytes += std::size_t(frame.Width) * std::size_t(frame.Height) * 4;
            });
        }
        benchmark::DoNotOptimize(argb.data());
    }
    // The bytes are summed over all iterations and kIsRate divides them by the elapsed time, so
    // the figure does not depend on how many iterations the library chose.
    state.counters["MB/s"] = benchmark::Counter(double(bytes) / 1e6, benchmark::Counter::kIsRate);
}

void BenchLumaris(benchmark::State& state, const Sample* sample) {
    lumaris::TBitmap32 target;
    std::size_t bytes = 0;
    for (auto _ : state) {
        for (const Bytes& file : sample->Files) bytes += DecodeWithLumaris(file, target);
    }
    state.counters["MB/s"] = benchmark::Counter(double(bytes) / 1e6, benchmark::Counter::kIsRate);
}

// Collects each run's time per iteration, then prints giflib's time over ours.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            // With repetitions, the mean and the deviation are skipped, while the median arrives
            // after the single runs and replaces their value in the map.
            if (run.run_type != Run::RT_Iteration && run.aggregate_name != "median") continue;
            const std::string name = run.run_name.function_name;
            const auto slash = name.find('/');
            if (slash == std::string::npos) continue;
            // Both sides must end up with the same key to share a row: "giflib/muybridge.gif" and
            // "lumaris/muybridge.gif" both give "muybridge.gif".
            std::string file = name.substr(slash + 1);
            if (const auto cut = file.find('/'); cut != std::string::npos) file = file.substr(0, cut);
            const auto counter = run.counters.find("MB/s");
            const double rate = counter != run.counters.end() ? counter->second.value : 0;
            (name.rfind("giflib", 0) == 0 ? giflib_ : ours_)[file] = rate;
        }
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        std::printf("\n%-28s %12s %12s %8s\n", "file", "giflib MB/s", "ours MB/s", "ratio");
        for (const auto& [file, ours] : ours_) {
            // The lookup adds a 0 when giflib's half did not run, for instance under a filter, and
            // the ratio then prints as 0.00. Otherwise 500 MB/s against 200 prints 2.50x.
            const double giflib = giflib_[file];
            std::printf("%-28s %12.1f %12.1f %7.2fx\n", file.c_str(), giflib, ours, giflib > 0 ? ours / giflib : 0.0);
        }
    }

private:
    std::map<std::string, double> giflib_;  // MB/s by sample name
    std::map<std::string, double> ours_;    // MB/s by sample name
};

}  // namespace

int main(int argc, char** argv) {
    const std::filesystem::path gifs = LUMARIS_SHARED_GIFS;
    static const char* const Files[] = {"wuffs/harvesters.gif", "wuffs/hibiscus.regular.gif", "wuffs/muybridge.gif",
                                        "wuffs/gifplayer-muybridge.gif",
                                        "image-rs-gif/tests/samples/sample_big.gif"};
    static std::vector<Sample> samples;
    for (const char* file : Files) {
        const std::filesystem::path path = gifs / file;
        if (!std::filesystem::exists(path)) {
            std::fprintf(stderr, "skipping %s: not found\n", path.string().c_str());
            continue;
        }
        // Only the last part of the path becomes the name, which keeps folder slashes out of it.
        samples.push_back({path.filename().string(), {lumaris::test::ReadBytes(path)}});
    }
    samples.push_back({"sprites(22 files)", lumaris::bench::MakeSpriteSet(22)});

    // Registration waits until the vector is complete, because each benchmark keeps a pointer to
    // its sample and a later push_back could move the elements.
    for (const Sample& sample : samples) {
        benchmark::RegisterBenchmark(("giflib/" + sample.Name).c_str(), BenchGiflib, &sample);
        benchmark::RegisterBenchmark(("lumaris/" + sample.Name).c_str(), BenchLumaris, &sample);
    }
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
