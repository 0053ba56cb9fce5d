#include "cli_work.h"

#include "cli_json.h"
#include "documents/open_document.h"

#include "engine/correction_run.h"
#include "engine/cp1251.h"
#include "engine/errors.h"

namespace rivavez::cli {

namespace {

class CliHost : public RunHost {
public:
    CliHost(const RunSettings &s, dictionary::WordFileCache &cache) : settings_(s), cache_(cache) {}
    RunSettings settings() override { return settings_; }
    SpellVerdict lookupWord(std::string_view w) override
    {
        const dictionary::Verdict v = cache_.lookup(w);
        return SpellVerdict{v.accepted, v.readFile};
    }
    void lookupWords(const std::vector<std::string> &words, std::vector<char> &accepted) override
    {
        cache_.judgeMany(words, accepted, nullptr);
    }
    void listErrors(const std::vector<std::string> &words) override { errors = words; }

    std::vector<std::string> errors;

private:
    const RunSettings &settings_;
    dictionary::WordFileCache &cache_;
};

std::string redSpansJson(const TextPane &pane)
{
    const RichText &d = pane.document();
    std::string out = "[";
    bool first = true;
    if (!d.attrs.empty()) {
        const size_t n = d.text.size();
        size_t i = 0;
        while (i < n) {
            if (d.table[d.attrs[i]].colour != kRed) {
                ++i;
                continue;
            }
            size_t j = i;
            while (j < n && d.table[d.attrs[j]].colour == kRed)
                ++j;
            out += first ? "" : ",";
            out += "[" + std::to_string(i) + "," + std::to_string(j) + "]";
            first = false;
            i = j;
        }
    }
    return out + "]";
}

// Where a file's JSON goes: straight to stdout, or kept until the files before it are out.
class Sink {
public:
    explicit Sink(FILE *direct, std::string &kept) : direct_(direct), kept_(kept) {}
    ~Sink() { flush(); }
    void put(std::string_view s)
    {
        buf_.append(s);
        if (buf_.size() >= (1u << 16))
            flush();
    }
    void flush()
    {
        if (direct_)
            std::fwrite(buf_.data(), 1, buf_.size(), direct_);
        else
            kept_ += buf_;
        buf_.clear();
    }

private:
    FILE *direct_;
    std::string &kept_;
    std::string buf_;
};

// A JSON string of cp1251 text, converted and escaped piece by piece: a whole book never
// exists twice in memory.
void putJsonCp1251(Sink &sink, std::string_view text)
{
    sink.put("\"");
    constexpr size_t kChunk = 1 << 15;
    for (size_t i = 0; i < text.size(); i += kChunk) {
        const std::string piece = jsonString(cp1251::toUtf8(text.substr(i, kChunk)));
        sink.put(std::string_view(piece).substr(1, piece.size() - 2));
    }
    sink.put("\"");
}

void putResultJson(Sink &sink, const std::string &file, const TextPane &result, const EngineState &st,
                   const std::vector<std::string> &errors)
{
    sink.put("{\"file\":" + jsonString(file) + ",\"result\":");
    putJsonCp1251(sink, result.text());
    sink.put(",\"correction_count\":" + std::to_string(st.correctionCount));
    sink.put(",\"char_count\":" + std::to_string(result.length()));
    sink.put(",\"errors\":[");
    for (size_t i = 0; i < errors.size(); ++i) {
        if (i)
            sink.put(",");
        putJsonCp1251(sink, errors[i]);
    }
    sink.put("],\"red_spans\":" + redSpansJson(result));
    sink.put(",\"selection\":[" + std::to_string(result.selStart()) + "," + std::to_string(result.selLength()) + "]}\n");
}

} // namespace

FileResult processFile(const Options &o, const std::string &file, const std::string &output,
                       dictionary::WordFileCache &cache, FILE *direct)
{
    FileResult r;
    try {
        TextPane result;
        EngineState st;
        CliHost host(o.settings, cache);
        {
            TextPane source, buffer;
            documents::loadDocument(source, file);
            CorrectionRun(st, RunPanes{source, result, buffer}, host);
        }
        if (!output.empty())
            result.saveToFile(output);
        if (o.json) {
            Sink sink(direct, r.out);
            putResultJson(sink, file, result, st, host.errors);
        }
    } catch (const std::exception &e) {
        r.ok = false;
        r.err = std::string("rivavez-cli: ") + e.what() + "\n";
        if (o.json) {
            const std::string line = "{\"file\":" + jsonString(file) + ",\"error\":" + jsonString(e.what()) + "}\n";
            if (direct)
                std::fwrite(line.data(), 1, line.size(), direct);
            else
                r.out = line;
        }
    }
    return r;
}

} // namespace rivavez::cli
