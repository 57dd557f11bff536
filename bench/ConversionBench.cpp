// Throughput of the conversion core on texts of 100 MB and more.
// Run: build/bench/conversion_bench (see README).

#include "base/Cp932Codec.h"
#include "conversion/AozoraCleanup.h"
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

constexpr size_t kTargetSize = 100u * 1000u * 1000u;

// Japanese prose in code page 932: runs of kanji and kana, a reading in 《》
// every few dozen bytes, punctuation and CR LF line ends.
const std::string& AozoraText() {
    static const std::string text = [] {
        std::mt19937 random(932);
        const std::string words[] = {"\x8a\xbf\x8e\x9a", "\x82\xc5\x82\xb7", "\x90\x6c\x8a\xd4",
                                     "\x82\xa0\x82\xe8", "\x95\x5c\x8c\xbb", "\x81\x41"};
        const std::string reading = "\x81\x73\x82\xa9\x82\xf1\x82\xb6\x81\x74";
        std::string out;
        out.reserve(kTargetSize + 256);
        while (out.size() < kTargetSize) {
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
const std::string& Utf8AozoraText() {
    static const std::string text = cp932::DecodeToUtf8(AozoraText());
    return text;
}

// HTML with a tag every few bytes, as in Aozora Bunko's XHTML files.
const std::string& HtmlText() {
    static const std::string text = [] {
        std::string out;
        out.reserve(kTargetSize + 256);
        const std::string line = "<div class=\"jisage_1\"><ruby><rb>\x8a\xbf\x8e\x9a</rb><rp>"
                                 "\x81\x69</rp><rt>\x82\xa9\x82\xf1\x82\xb6</rt><rp>\x81\x6a"
                                 "</rp></ruby>\x82\xc5\x82\xb7<br />\r\n";
        while (out.size() < kTargetSize)
            out += line;
        return out;
    }();
    return text;
}

// A shared sample file repeated to the target size, or an empty string when
// the file is missing. The fixtures folder lies beside the repository.
std::string RepeatedSample(const char* name) {
    const auto path =
        std::filesystem::path(__FILE__).parent_path() / "../../shared/fixtures" / name;
    std::ifstream in(path, std::ios::binary);
    const std::string sample{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    std::string out;
    if (sample.empty())
        return out;
    out.reserve(kTargetSize + sample.size());
    while (out.size() < kTargetSize)
        out += sample;
    return out;
}

// Real Aozora Bunko XHTML: long runs of text between tags, unlike HtmlText().
const std::string& SampleHtmlText() {
    static const std::string text = RepeatedSample("aozora-sample.html");
    return text;
}

const std::string& SampleAozoraText() {
    static const std::string text = RepeatedSample("aozora-sample.txt");
    return text;
}

const std::string& Utf8SampleAozoraText() {
    static const std::string text = cp932::DecodeToUtf8(SampleAozoraText());
    return text;
}

// The same prose with every third line break a lone LF, so the slow path runs.
const std::string& MixedBreaksText() {
    static const std::string text = [] {
        std::string out = AozoraText();
        int count = 0;
        for (size_t i = 0; i + 1 < out.size(); ++i)
            if (out[i] == '\r' && out[i + 1] == '\n' && ++count % 3 == 0)
                out[i] = ' ';
        return out;
    }();
    return text;
}

// How often each kind of notation comes, in sentences of about ten words.
struct NotationDensity {
    int readingEvery;
    int noteEvery;
    int gaijiEvery;
    int accentsEvery;
};

// Heavier than most Aozora Bunko texts: a reading every other sentence (about
// every 110 bytes), a note every 8 sentences, a gaiji note every 40.
constexpr NotationDensity kTypicalNotation{2, 8, 40, 400};
// The worst case: a reading in every sentence, a note every third, a gaiji note
// every sixth (about every 360 bytes).
constexpr NotationDensity kDenseNotation{1, 3, 6, 40};

// An Aozora Bunko text in UTF-8 with all its notation: readings, a quarter of
// them with "｜" before the base, notes (emphasis, indents, return marks,
// okurigana, one holding a gaiji note), gaiji notes (JIS X 0213 codes, a
// Unicode code point, one that names no code), accents, and a header, a legend
// and a footer.
std::string AozoraNotationText(const NotationDensity& density) {
    std::mt19937 random(213);
    const std::string words[] = {"漢字", "です", "人間", "あり", "表現", "、", "の", "を"};
    const std::string readings[] = {"《かんじ》", "《にんげん》", "《ひょうげん》"};
    const std::string notes[] = {"［＃「表現」に傍点］", "［＃５字下げ］", "［＃二］",
                                 "［＃（ノ）］",
                                 "［＃「※［＃「てへん＋劣」、第3水準1-84-77］」は太字］"};
    const std::string gaiji[] = {"※［＃「てへん＋劣」、第3水準1-84-77］", "※［＃二の字点、1-2-22］",
                                 "※［＃「口＋世」、U+546D、ページ数-行数］",
                                 "※［＃「土へん＋竒」、ページ数-行数］"};
    const auto every = [&](int count) { return static_cast<int>(random() % count) == 0; };
    std::string out = "題名\r\n著者\r\n\r\n-------\r\n《》：ルビ\r\n-------\r\n\r\n";
    out.reserve(kTargetSize + 4096);
    while (out.size() < kTargetSize) {
        for (int sentence = 0; sentence < 4; ++sentence) {
            const bool reading = every(density.readingEvery);
            if (reading && every(4))
                out += "｜";
            const int wordCount = 6 + static_cast<int>(random() % 10);
            for (int i = 0; i < wordCount; ++i)
                out += words[random() % std::size(words)];
            if (reading)
                out += readings[random() % std::size(readings)];
            if (every(density.noteEvery))
                out += notes[random() % std::size(notes)];
            if (every(density.gaijiEvery))
                out += gaiji[random() % std::size(gaiji)];
            if (every(density.accentsEvery))
                out += " 〔e'tiquette〕 ";
            out += "。";
        }
        out += "\r\n";
    }
    out += "\r\n\r\n底本：「本」出版社\r\n入力：青空文庫\r\n";
    return out;
}

// The same text in code page 932, which holds all of it.
std::string InCp932(const std::string& utf8) {
    std::u16string units;
    units.reserve(utf8.size());
    for (size_t i = 0; i < utf8.size();) {
        const auto first = static_cast<unsigned char>(utf8[i]);
        const size_t length = first < 0x80 ? 1 : first < 0xE0 ? 2 : 3;
        char32_t value = length == 1 ? first : first & (0x7F >> length);
        for (size_t k = 1; k < length; ++k)
            value = value << 6 | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
        units += static_cast<char16_t>(value);
        i += length;
    }
    return cp932::Encode(units);
}

const std::string& AozoraNotation(TextEncoding encoding, bool dense) {
    static const std::string typicalUtf8 = AozoraNotationText(kTypicalNotation);
    static const std::string denseUtf8 = AozoraNotationText(kDenseNotation);
    if (encoding == TextEncoding::Utf8)
        return dense ? denseUtf8 : typicalUtf8;
    static const std::string typicalCp932 = InCp932(typicalUtf8);
    static const std::string denseCp932 = InCp932(denseUtf8);
    return dense ? denseCp932 : typicalCp932;
}

void Report(benchmark::State& state, size_t bytes) {
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
    state.counters["MB/s"] = benchmark::Counter(
        static_cast<double>(state.iterations() * bytes) / 1e6, benchmark::Counter::kIsRate);
}

// The floor set by the machine rather than by the code: copying the text into a
// new string of the same size.
void CopyBaselineBench(benchmark::State& state) {
    const std::string& text = AozoraText();
    for (auto _ : state) {
        std::string copy(text);
        benchmark::DoNotOptimize(copy.data());
    }
    Report(state, text.size());
}

void StripAozoraRubyBench(benchmark::State& state) {
    const std::string& text = AozoraText();
    for (auto _ : state)
        benchmark::DoNotOptimize(StripAozoraRuby(text));
    Report(state, text.size());
}

void StripAozoraRubyUtf8Bench(benchmark::State& state) {
    const std::string& text = Utf8AozoraText();
    for (auto _ : state)
        benchmark::DoNotOptimize(StripAozoraRuby(text, TextEncoding::Utf8));
    Report(state, text.size());
}

void StripHtmlTagsBench(benchmark::State& state) {
    const std::string& text = HtmlText();
    for (auto _ : state)
        benchmark::DoNotOptimize(StripHtmlTags(text));
    Report(state, text.size());
}

void StripHtmlTagsSampleBench(benchmark::State& state) {
    const std::string& text = SampleHtmlText();
    if (text.empty())
        state.SkipWithError("aozora-sample.html not found");
    for (auto _ : state)
        benchmark::DoNotOptimize(StripHtmlTags(text));
    Report(state, text.size());
}

void StripAozoraRubySampleBench(benchmark::State& state) {
    const std::string& text = SampleAozoraText();
    if (text.empty())
        state.SkipWithError("aozora-sample.txt not found");
    for (auto _ : state)
        benchmark::DoNotOptimize(StripAozoraRuby(text));
    Report(state, text.size());
}

void StripAozoraRubyUtf8SampleBench(benchmark::State& state) {
    const std::string& text = Utf8SampleAozoraText();
    if (text.empty())
        state.SkipWithError("aozora-sample.txt not found");
    for (auto _ : state)
        benchmark::DoNotOptimize(StripAozoraRuby(text, TextEncoding::Utf8));
    Report(state, text.size());
}

void NormalizeCrLfBench(benchmark::State& state) {
    const std::string& text = AozoraText();
    for (auto _ : state)
        benchmark::DoNotOptimize(NormalizeLineBreaks(text));
    Report(state, text.size());
}

void NormalizeMixedBench(benchmark::State& state) {
    const std::string& text = MixedBreaksText();
    for (auto _ : state)
        benchmark::DoNotOptimize(NormalizeLineBreaks(text));
    Report(state, text.size());
}

// The whole Aozora clean-up (readings, markers, notes, gaiji, accents) in
// each encoding; arguments: dense notation, and the body rule as well.
void CleanupBench(benchmark::State& state, TextEncoding encoding) {
    const std::string& text = AozoraNotation(encoding, state.range(0) != 0);
    AozoraOptions options = AozoraOptions::Everything();
    options.body = state.range(1) != 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(CleanAozora(text, encoding, options));
    Report(state, text.size());
}

void AozoraCleanupUtf8Bench(benchmark::State& state) {
    CleanupBench(state, TextEncoding::Utf8);
}

void AozoraCleanupCp932Bench(benchmark::State& state) {
    CleanupBench(state, TextEncoding::Cp932);
}

// Code page 932 in, UTF-8 out: the codec's decoding first, then the clean-up
// in UTF-8, so that no produced character is lost. Against the input's size.
void AozoraCleanupCp932ToUtf8Bench(benchmark::State& state) {
    const std::string& text = AozoraNotation(TextEncoding::Cp932, state.range(0) != 0);
    const AozoraOptions options = AozoraOptions::Everything();
    for (auto _ : state)
        benchmark::DoNotOptimize(
            CleanAozora(cp932::DecodeToUtf8(text), TextEncoding::Utf8, options));
    Report(state, text.size());
}

// The sample file, the notation legend itself, repeated.
void AozoraCleanupSampleBench(benchmark::State& state) {
    const std::string& text = SampleAozoraText();
    if (text.empty())
        state.SkipWithError("aozora-sample.txt not found");
    for (auto _ : state)
        benchmark::DoNotOptimize(
            CleanAozora(text, TextEncoding::Cp932, AozoraOptions::Everything()));
    Report(state, text.size());
}

} // namespace

BENCHMARK(AozoraCleanupUtf8Bench)
    ->ArgsProduct({{0, 1}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2.0);
BENCHMARK(AozoraCleanupCp932Bench)
    ->ArgsProduct({{0, 1}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2.0);
BENCHMARK(AozoraCleanupCp932ToUtf8Bench)
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2.0);
BENCHMARK(AozoraCleanupSampleBench)->Unit(benchmark::kMillisecond)->MinTime(2.0);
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
