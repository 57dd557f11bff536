// Speed of the code page 932 codec, in MB of code page 932 bytes a second,
// both ways: plain Decode/Encode and the pane's DecodeForDisplay and
// EncodeFromDisplay.
// Run: cp932_bench [--text=FILE] [--fresh-memory] [Google Benchmark flags]. Without --text it
// makes 100 MB of Japanese prose itself; bench/large_texts.sh hands it the
// same 100 MB text that it opens in the program.

#include "base/Cp932Codec.h"

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <string_view>

namespace {

constexpr std::size_t kMadeSize = 100u * 1000u * 1000u;

std::string textFile;

// Kanji, hiragana, katakana, full-width punctuation, ASCII and half-width
// katakana, with readings in 《》 and CR LF line ends.
std::string MakeText() {
    std::mt19937 random(932);
    const std::string pieces[] = {
        "\x8a\xbf\x8e\x9a",                                         // kanji
        "\x90\x6c\x8a\xd4\x82\xcc",                                 // kanji + hiragana
        "\x82\xc5\x82\xb7\x82\xa9",                                 // hiragana
        "\x83\x4a\x83\x5e\x83\x4a\x83\x69",                         // katakana
        "\x81\x41",                                                 // ideographic comma
        "\x81\x73\x82\xa9\x82\xf1\x82\xb6\x81\x74",                 // a reading
        "\x81\x6d\x81\x94\x89\xfc\x83\x79\x81\x5b\x83\x57\x81\x6e", // a note
        "Wendrix 1.0 ",                                             // ASCII
        "\xb6\xc0\xb6\xc5",                                         // half-width katakana
    };
    std::string out;
    out.reserve(kMadeSize + 64);
    while (out.size() < kMadeSize) {
        out += pieces[random() % std::size(pieces)];
        if (random() % 24 == 0)
            out += "\x81\x42\r\n";
    }
    return out;
}

const std::string& Text() {
    static const std::string bytes = [] {
        if (textFile.empty())
            return MakeText();
        std::ifstream in(textFile, std::ios::binary);
        std::string read{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        if (read.empty()) {
            std::fprintf(stderr, "cp932_bench: cannot read %s\n", textFile.c_str());
            std::exit(2);
        }
        return read;
    }();
    return bytes;
}

const std::u16string& Decoded() {
    static const std::u16string characters = cp932::Decode(Text());
    return characters;
}

const cp932::DisplayText& Displayed() {
    static const cp932::DisplayText shown = cp932::DecodeForDisplay(Text());
    return shown;
}

// Runs a conversion once just before its case is timed, so that the heap holds
// free room of its result's size: the room the other cases' results took may
// lie elsewhere, and fresh pages cost the kernel a fault each.
template <typename Convert> void Warm(const Convert& convert) {
    benchmark::DoNotOptimize(convert());
}

// Every case counts the bytes of the code page 932 text, whichever way it
// converts, so the four figures compare directly.
void Report(benchmark::State& state) {
    const auto bytes = static_cast<double>(state.iterations()) * static_cast<double>(Text().size());
    state.SetBytesProcessed(static_cast<int64_t>(bytes));
    state.counters["MB/s"] = benchmark::Counter(bytes / 1e6, benchmark::Counter::kIsRate);
}

void DecodeBench(benchmark::State& state) {
    const std::string& bytes = Text();
    Warm([&] { return cp932::Decode(bytes); });
    for (auto _ : state)
        benchmark::DoNotOptimize(cp932::Decode(bytes));
    Report(state);
}

void EncodeBench(benchmark::State& state) {
    const std::u16string& characters = Decoded();
    Warm([&] { return cp932::Encode(characters); });
    for (auto _ : state)
        benchmark::DoNotOptimize(cp932::Encode(characters));
    Report(state);
}

void DecodeForDisplayBench(benchmark::State& state) {
    const std::string& bytes = Text();
    Warm([&] { return cp932::DecodeForDisplay(bytes); });
    for (auto _ : state)
        benchmark::DoNotOptimize(cp932::DecodeForDisplay(bytes));
    Report(state);
}

void EncodeFromDisplayBench(benchmark::State& state) {
    const cp932::DisplayText& shown = Displayed();
    Warm([&] { return cp932::EncodeFromDisplay(shown.text, shown.held); });
    for (auto _ : state)
        benchmark::DoNotOptimize(cp932::EncodeFromDisplay(shown.text, shown.held));
    Report(state);
}

} // namespace

BENCHMARK(DecodeBench)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(EncodeBench)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(DecodeForDisplayBench)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(EncodeFromDisplayBench)->Unit(benchmark::kMillisecond)->MinTime(1.0);

int main(int argc, char** argv) {
    bool freshMemory = false;
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (argument.starts_with("--text="))
            textFile = std::string(argument.substr(7));
        else if (argument == "--fresh-memory")
            freshMemory = true;
        else
            argv[kept++] = argv[i];
    }
    argc = kept;
    // As in conversion_bench: freed results stay in the heap, so that each
    // iteration measures the codec rather than the kernel handing out fresh
    // pages for a 200 MB result; --fresh-memory shows the cost with them.
    if (!freshMemory) {
        mallopt(M_MMAP_THRESHOLD, 1 << 30);
        mallopt(M_TRIM_THRESHOLD, -1);
    }
    benchmark::Initialize(&argc, argv);
    // Build the inputs before timing starts, and run each conversion once so
    // that the heap already holds the pages its results take.
    benchmark::DoNotOptimize(cp932::Encode(Decoded()));
    benchmark::DoNotOptimize(cp932::Decode(Text()));
    benchmark::DoNotOptimize(cp932::EncodeFromDisplay(Displayed().text, Displayed().held));
    benchmark::DoNotOptimize(cp932::DecodeForDisplay(Text()));
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
