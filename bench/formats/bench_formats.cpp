// Loading 10 MB documents into a pane, and the pane's line look-up on the result.
//
//   bench_formats                     runs the benchmarks (MB/s as "bytes_per_second")
//   bench_formats write DIR           writes the 10 MB inputs (cp1251 text, our RTF,
//                                     LibreOffice-style RTF, plain prose RTF) into DIR
//   bench_formats load FILE           loads one file into a pane and exits: run it under
//                                     /usr/bin/time -v for the peak memory of a load
//
// The inputs repeat tests/fixtures/handbook-ru.cp1251.txt, real Russian prose in cp1251.
#include "engine/cp1251.h"
#include "engine/formats.h"
#include "engine/text_pane.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <string>

namespace {

using namespace rivavez;

constexpr size_t kTarget = 10 * 1000 * 1000;

std::string readFile(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    if (s.str().empty()) {
        std::fprintf(stderr, "cannot read %s\n", path.c_str());
        std::exit(1);
    }
    return s.str();
}

// About 10 MB of cp1251 text with CR LF, whole copies of the handbook.
const std::string &plainInput()
{
    static const std::string text = [] {
        const std::string one = readFile(std::string(RIVAVEZ_FIXTURES) + "/handbook-ru.cp1251.txt");
        std::string s;
        s.reserve(kTarget + one.size());
        while (s.size() < kTarget)
            s += one;
        return s;
    }();
    return text;
}

// The text and its red words, as our writer saves a corrected result.
RichText markedDocument(size_t targetBytesOfRtf)
{
    const std::string one = readFile(std::string(RIVAVEZ_FIXTURES) + "/handbook-ru.cp1251.txt");
    const size_t rtfPerCopy = writeRtf(RichText{one, {}, {CharAttributes{}}}, "Times New Roman").size();
    RichText doc;
    for (size_t written = 0; written < targetBytesOfRtf; written += rtfPerCopy)
        doc.text += one;
    doc.attrs.assign(doc.text.size(), 0);
    const uint8_t red = doc.intern(CharAttributes{kRed, {}});
    // Every 97th word red, as a spell check leaves a document.
    size_t word = 0;
    for (size_t i = 0; i < doc.text.size();) {
        while (i < doc.text.size() && !cp1251::isWordChar(static_cast<unsigned char>(doc.text[i])))
            ++i;
        const size_t start = i;
        while (i < doc.text.size() && cp1251::isWordChar(static_cast<unsigned char>(doc.text[i])))
            ++i;
        if (++word % 97 == 0)
            std::fill(doc.attrs.begin() + static_cast<long>(start), doc.attrs.begin() + static_cast<long>(i), red);
    }
    return doc;
}

// The same text formatted as an edited document is: every 7th word bold, every 11th italic,
// every 13th underlined, every 17th larger, every 5th paragraph centred, every 3rd indented.
RichText formattedDocument(size_t targetBytesOfRtf)
{
    RichText doc = markedDocument(targetBytesOfRtf);
    std::fill(doc.attrs.begin(), doc.attrs.end(), 0);
    size_t word = 0, paragraph = 0;
    for (size_t i = 0; i < doc.text.size();) {
        size_t end = doc.text.find("\r\n", i);
        end = end == std::string::npos ? doc.text.size() : end + 2;
        ParagraphAttributes para;
        para.align = paragraph % 5 == 0 ? Align::Centre : Align::Justify;
        para.leftIndent = paragraph % 3 == 0 ? 720 : 0;
        ++paragraph;
        for (size_t k = i; k < end;) {
            const size_t start = k;
            while (k < end && cp1251::isWordChar(static_cast<unsigned char>(doc.text[k])))
                ++k;
            if (k == start)
                ++k;
            CharAttributes a;
            a.para = para;
            if (k > start + 1) {
                ++word;
                a.bold = word % 7 == 0;
                a.italic = word % 11 == 0;
                a.underline = word % 13 == 0;
                a.size = word % 17 == 0 ? 28 : 0;
            }
            std::fill(doc.attrs.begin() + static_cast<long>(start), doc.attrs.begin() + static_cast<long>(k), doc.intern(a));
        }
        i = end;
    }
    return doc;
}

const std::string &formattedRtfInput()
{
    static const std::string rtf = writeRtf(formattedDocument(kTarget), "Times New Roman");
    return rtf;
}

const std::string &ourRtfInput()
{
    static const std::string rtf = writeRtf(markedDocument(kTarget), "Times New Roman");
    return rtf;
}

// The shape LibreOffice gives a converted Word document: \uN with a fallback byte for every
// Cyrillic letter, a run group per paragraph, a \pard\plain with its formatting words.
const std::string &libreOfficeRtfInput()
{
    static const std::string rtf = [] {
        const std::string one = readFile(std::string(RIVAVEZ_FIXTURES) + "/handbook-ru.cp1251.txt");
        const std::string pard = "\\pard\\plain \\s0\\rtlch\\af6\\afs24\\alang1081 \\ltrch\\lang1049\\langfe2052"
                                 "\\hich\\af4\\loch\\ql\\nowidctlpar\\hyphpar0\\sb0\\sa0\\ltrpar\\cf0\\f4\\fs24"
                                 "\\lang1049\\kerning1\\dbch\\af6\\langfe2052\\ql\\ltrpar{\\loch\n";
        std::string body = pard;
        for (size_t i = 0; i < one.size(); ++i) {
            const unsigned char c = static_cast<unsigned char>(one[i]);
            if (c == '\r' && i + 1 < one.size() && one[i + 1] == '\n') {
                body += "}\n\\par " + pard;
                ++i;
            } else if (c >= 0x80) {
                body += "\\u" + std::to_string(cp1251::kToUnicode[c]) + "\\'3f";
            } else if (c == '\\' || c == '{' || c == '}') {
                body += '\\';
                body += static_cast<char>(c);
            } else {
                body += static_cast<char>(c);
            }
        }
        body += "}\n\\par ";
        std::string s = "{\\rtf1\\ansi\\deff4\\adeflang1025\n{\\fonttbl{\\f4\\froman\\fprq2\\fcharset0 Times New Roman;}}\n"
                        "{\\colortbl;\\red0\\green0\\blue0;\\red255\\green0\\blue0;}\n";
        while (s.size() < kTarget)
            s += body;
        s += "}";
        return s;
    }();
    return rtf;
}

// Plain prose as an older writer leaves it: one font, no code page declared (read as cp1251),
// the text's bytes as they are, a \par per line.
const std::string &plainProseRtfInput()
{
    static const std::string rtf = [] {
        const std::string one = readFile(std::string(RIVAVEZ_FIXTURES) + "/handbook-ru.cp1251.txt");
        std::string body;
        for (size_t i = 0; i < one.size(); ++i) {
            const char c = one[i];
            if (c == '\r' && i + 1 < one.size() && one[i + 1] == '\n') {
                body += "\\par\r\n";
                ++i;
            } else if (c == '\\' || c == '{' || c == '}') {
                body += '\\';
                body += c;
            } else {
                body += c;
            }
        }
        std::string s = "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0\\froman Times New Roman;}}\r\n\\pard\\plain\\f0\\fs24 ";
        while (s.size() < kTarget)
            s += body;
        s += "}";
        return s;
    }();
    return rtf;
}

void loadInto(benchmark::State &state, const std::string &bytes)
{
    for (auto _ : state) {
        TextPane pane;
        pane.loadFromBytes(bytes);
        benchmark::DoNotOptimize(pane.text().data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
    state.counters["input_MB"] = static_cast<double>(bytes.size()) / 1e6;
}

void BM_LoadPlainText(benchmark::State &state) { loadInto(state, plainInput()); }
void BM_LoadOurRtf(benchmark::State &state) { loadInto(state, ourRtfInput()); }
void BM_LoadLibreOfficeRtf(benchmark::State &state) { loadInto(state, libreOfficeRtfInput()); }
void BM_LoadPlainProseRtf(benchmark::State &state) { loadInto(state, plainProseRtfInput()); }
void BM_LoadFormattedRtf(benchmark::State &state) { loadInto(state, formattedRtfInput()); }

void saveFrom(benchmark::State &state, const std::string &input)
{
    TextPane pane;
    pane.loadFromBytes(input);
    for (auto _ : state) {
        const std::string rtf = pane.saveToBytes();
        benchmark::DoNotOptimize(rtf.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * pane.text().size()));
}

void BM_SaveRtf(benchmark::State &state) { saveFrom(state, ourRtfInput()); }
void BM_SaveFormattedRtf(benchmark::State &state) { saveFrom(state, formattedRtfInput()); }

// Line of a random position on a 10 MB pane; the first call builds the line index.
void BM_LineFromChar(benchmark::State &state)
{
    TextPane pane;
    pane.loadFromBytes(plainInput());
    std::mt19937 rng(42);
    std::uniform_int_distribution<int> pos(0, pane.length());
    benchmark::DoNotOptimize(pane.lineFromChar(0));
    for (auto _ : state)
        benchmark::DoNotOptimize(pane.lineFromChar(pos(rng)));
}

// text() on a 10 MB pane hands out a reference; reading it through costs a pass over it.
void BM_TextAccess(benchmark::State &state)
{
    TextPane pane;
    pane.loadFromBytes(plainInput());
    for (auto _ : state) {
        const std::string &t = pane.text();
        benchmark::DoNotOptimize(t.data());
        benchmark::DoNotOptimize(t.size());
    }
}

void BM_TextScan(benchmark::State &state)
{
    TextPane pane;
    pane.loadFromBytes(plainInput());
    for (auto _ : state) {
        const std::string &t = pane.text();
        size_t breaks = 0;
        for (const char c : t)
            breaks += c == '\n';
        benchmark::DoNotOptimize(breaks);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * pane.text().size()));
}

BENCHMARK(BM_LoadPlainText)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadOurRtf)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadLibreOfficeRtf)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadPlainProseRtf)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveRtf)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadFormattedRtf)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveFormattedRtf)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LineFromChar);
BENCHMARK(BM_TextAccess);
BENCHMARK(BM_TextScan)->Unit(benchmark::kMillisecond);

int writeInputs(const std::string &dir)
{
    const std::pair<const char *, const std::string *> files[] = {
        {"/plain-10mb.txt", &plainInput()},
        {"/ours-10mb.rtf", &ourRtfInput()},
        {"/libreoffice-10mb.rtf", &libreOfficeRtfInput()},
        {"/plain-prose-10mb.rtf", &plainProseRtfInput()},
        {"/formatted-10mb.rtf", &formattedRtfInput()},
    };
    for (const auto &[name, bytes] : files) {
        std::ofstream out(dir + name, std::ios::binary);
        out << *bytes;
        if (!out)
            return 1;
        std::printf("%s%s: %zu bytes\n", dir.c_str(), name, bytes->size());
    }
    return 0;
}

int loadOnce(const std::string &path)
{
    TextPane pane;
    pane.loadFromFile(path);
    std::printf("%s: %d characters, %d lines\n", path.c_str(), pane.length(), pane.lineCount());
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc == 3 && std::string(argv[1]) == "write")
        return writeInputs(argv[2]);
    if (argc == 3 && std::string(argv[1]) == "load")
        return loadOnce(argv[2]);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
