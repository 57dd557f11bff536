// Throughput of the conversion core on texts of 100 MB and more.
// Run: build/bench/conversion_bench (see README).

#include "base/Cp932Codec.h"
#include "conversion/LineBreaks.h"
#include "conversion/Markup.h"

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>

namespace {

constexpr size_t targetSize = 100u * 1000u * 1000u;

// Japanese prose in code page 932: runs of kanji and kana, a reading in 《》
// every few dozen bytes, punctuation and CR LF line ends.
const std::string& aozoraText() {
    static const std::string text = [] {
        std::mt19937 random(932);
        const std::string words[] = {"\x8a\xbf\x8e\x9a", "\x82\xc5\x82\xb7", "\x90\x6c\x8a\xd4",
                                     "\x82\xa0\x82\xe8", "\x95\x5c\x8c\xbb", "\x81\x41"};
        const std::string reading = "\x81\x73\x82\xa9\x82\xf1\x82\xb6\x81\x74";
        std::string out;
        out.reserve(targetSize + 256);
        while (out.size() < targetSize) {
            const int wordsBeforeReading = 8 + static_cast<int>(random() % 16);
            for (int i = 0; i < wordsBeforeReading; ++i)
                out += words[random() % std::size(words)];
            out += reading;
            if (random() % 4 == 0)
                out += "\x81\x42\r\n";
        }
        return out;
    }();
    return text;
}

// The same prose in UTF-8, as a UTF-8 copy of an Aozora Bunko text has it.
const std::string& utf8AozoraText() {
    static const std::string text = cp932::DecodeToUtf8(aozoraText());
    return text;
}

// HTML with a tag every few bytes, as in Aozora Bunko's XHTML files.
const std::string& htmlText() {
    static const std::string text = [] {
        std::string out;
        out.reserve(targetSize + 256);
        const std::string line = "<div class=\"jisage_1\"><ruby><rb>\x8a\xbf\x8e\x9a</rb><rp>"
                                 "\x81\x69</rp><rt>\x82\xa9\x82\xf1\x82\xb6</rt><rp>\x81\x6a"
                                 "</rp></ruby>\x82\xc5\x82\xb7<br />\r\n";
        while (out.size() < targetSize)
            out += line;
        return out;
    }();
    return text;
}

// A shared sample file repeated to the target size, or an empty string when
// the file is missing. The fixtures folder lies beside the repository.
std::string repeatedSample(const char* name) {
    const auto path =
        std::filesystem::path(__FILE__).parent_path() / "../../shared/fixtures" / name;
    std::ifstream in(path, std::ios::binary);
    const std::string sample{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    std::string out;
    if (sample.empty())
        return out;
    out.reserve(targetSize + sample.size());
    while (out.size() < targetSize)
        out += sample;
    return out;
}

// Real Aozora Bunko XHTML: long runs of text between tags, unlike htmlText().
const std::string& sampleHtmlText() {
    static const std::string text = repeatedSample("aozora-sample.html");
    return text;
}

const std::string& sampleAozoraText() {
    static const std::string text = repeatedSample("aozora-sample.txt");
    return text;
}

const std::string& utf8SampleAozoraText() {
    static const std::string text = cp932::DecodeToUtf8(sampleAozoraText());
    return text;
}

// The same prose with every third line break a lone LF, so the slow path runs.
const std::string& mixedBreaksText() {
    static const std::string text = [] {
        std::string out = aozoraText();
        int count = 0;
        for (size_t i = 0; i + 1 < out.size(); ++i)
            if (out[i] == '\r' && out[i + 1] == '\n' && ++count % 3 == 0)
                out[i] = ' ';
        return out;
    }();
    return text;
}

void report(benchmark::State& state, size_t bytes) {
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
    state.counters["MB/s"] = benchmark::Counter(
        static_cast<double>(state.iterations() * bytes) / 1e6, benchmark::Counter::kIsRate);
}

// The floor set by the machine rather than by the code: copying the text into a
// new string of the same size.
void CopyBaselineBench(benchmark::State& state) {
    const std::string& text = aozoraText();
    for (auto _ : state) {
        std::string copy(text);
        benchmark::DoNotOptimize(copy.data());
    }
    report(state, text.size());
}

void StripAozoraRubyBench(benchmark::State& state) {
    const std::string& text = aozoraText();
    for (auto _ : state)
        benchmark::DoNotOptimize(StripAozoraRuby(text));
    report(state, text.size());
}

void StripAozoraRubyUtf8Bench(benchmark::State& state) {
    const std::string& text = utf8AozoraText();
    for (auto _ : state)
        benchmark::DoNotOptimize(StripAozoraRuby(text, TextEncoding::Utf8));
    report(state, text.size());
}

void StripHtmlTagsBench(benchmark::State& state) {
    const std::string& text = htmlText();
    for (auto _ : state)
        benchmark::DoNotOptimize(StripHtmlTags(text));
    report(state, text.size());
}

void StripHtmlTagsSampleBench(benchmark::State& state) {
    const std::string& text = sampleHtmlText();
    if (text.empty())
        state.SkipWithError("aozora-sample.html not found");
    for (auto _ : state)
        benchmark::DoNotOptimize(StripHtmlTags(text));
    report(state, text.size());
}

void StripAozoraRubySampleBench(benchmark::State& state) {
    const std::string& text = sampleAozoraText();
    if (text.empty())
        state.SkipWithError("aozora-sample.txt not found");
    for (auto _ : state)
        benchmark::DoNotOptimize(StripAozoraRuby(text));
    report(state, text.size());
}

void StripAozoraRubyUtf8SampleBench(benchmark::State& state) {
    const std::string& text = utf8SampleAozoraText();
    if (text.empty())
        state.SkipWithError("aozora-sample.txt not found");
    for (auto _ : state)
        benchmark::DoNotOptimize(StripAozoraRuby(text, TextEncoding::Utf8));
    report(state, text.size());
}

void NormalizeCrLfBench(benchmark::State& state) {
    const std::string& text = aozoraText();
    for (auto _ : state)
        benchmark::DoNotOptimize(NormalizeLineBreaks(text));
    report(state, text.size());
}

void NormalizeMixedBench(benchmark::State& state) {
    const std::string& text = mixedBreaksText();
    for (auto _ : state)
        benchmark::DoNotOptimize(NormalizeLineBreaks(text));
    report(state, text.size());
}

} // namespace

BENCHMARK(CopyBaselineBench)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(StripAozoraRubyBench)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(StripAozoraRubyUtf8Bench)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(StripHtmlTagsBench)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(StripHtmlTagsSampleBench)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(StripAozoraRubySampleBench)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(StripAozoraRubyUtf8SampleBench)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(NormalizeCrLfBench)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(NormalizeMixedBench)->Unit(benchmark::kMillisecond)->MinTime(2.0);

int main(int argc, char** argv) {
    // glibc hands every 100 MB result back to the kernel when it is freed, so
    // each call would pay for faulting fresh pages in (on a virtual machine
    // that alone caps a copy at a few hundred MB/s). Keeping freed memory in
    // the heap measures the conversion itself; run with --fresh-memory to see
    // the cost with new pages every time.
    bool freshMemory = false;
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        if (std::string(argv[i]) == "--fresh-memory")
            freshMemory = true;
        else
            argv[kept++] = argv[i];
    }
    argc = kept;
    if (!freshMemory) {
        mallopt(M_MMAP_THRESHOLD, 1 << 30);
        mallopt(M_TRIM_THRESHOLD, -1);
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
