/*
 * Corrects one document, or stdin, and describes the result. processFile loads the job's document
 * and runs a CorrectionRun through CliHost, which answers spelling look-ups from the shared
 * Dictionary and captures the unknown words. It then stages the output bytes when the job has an
 * output, fills the Record, and describes the result as JSON, a word list or a readable line.
 * OutputBatch collects results and, on flush, syncs the staged files, appends their report lines,
 * then commits them and syncs their folders, in that order. runFilter corrects stdin the same way
 * and writes the text back in the input's encoding and line-break shape.
 */
#include "cli_work.h"

#include "cli_json.h"
#include "cli_suggest.h"
#include "cli_triage.h"
#include "documents/open_document.h"

#include "engine/correction_run.h"
#include "engine/cp1251.h"
#include "engine/errors.h"
#include "engine/formats.h"

#include <iostream>
#include <iterator>
#include <set>
#include <utility>
#include <unordered_set>

namespace rivavez::cli {

namespace {

// Holds references only, so the RunSettings and Dictionary must outlive it; each listErrors call
// replaces the kept list, and correct() moves that list out after the run.
class CliHost : public RunHost {
public:
    CliHost(const RunSettings &s, dictionary::Dictionary &cache) : settings_(s), cache_(cache) {}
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
    dictionary::Dictionary &cache_;
};

// One corrected document and what the run found in it.
struct Corrected {
    TextPane result;
    EngineState state;
    std::vector<std::string> errors; // unknown words as they occur, cp1251
};

void correct(const Options &o, dictionary::Dictionary &cache, TextPane &source, Corrected &c)
{
    CliHost host(o.settings, cache);
    TextPane buffer;
    // buffer is a scratch third pane that is dropped when the call returns; the corrected text
    // lands in c.result and the counts in c.state.
    CorrectionRun(c.state, RunPanes{source, c.result, buffer}, host);
    c.errors = std::move(host.errors);
}

// Lists each maximal run of characters whose attribute entry is red as a half-open [start,end)
// pair, e.g. red at 3, 4, 5 and 9 gives [[3,6],[9,10]]; unstyled text gives [].
std::string redSpansJson(const TextPane &pane)
{
    const RichText &d = pane.document();
    std::string out = "[";
    bool first = true;
    // attrs is indexed by character position up to text.size(), so it is read only when it is
    // present at all.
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
    // With direct null every byte is appended to kept, the caller's FileResult::out; otherwise the
    // bytes go to the stream in pieces of 65536 (1 << 16) bytes or more, and the destructor writes
    // whatever is left.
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
    // cp1251 is one byte per character, so 32768-byte slices never split a character; jsonString's
    // quotes are cut from each piece so the pieces join into one string body.
    constexpr size_t kChunk = 1 << 15;
    for (size_t i = 0; i < text.size(); i += kChunk) {
        const std::string piece = jsonString(cp1251::toUtf8(text.substr(i, kChunk)));
        sink.put(std::string_view(piece).substr(1, piece.size() - 2));
    }
    sink.put("\"");
}

void putResultJson(Sink &sink, const Options &o, const std::string &file, const Corrected &c, dictionary::Dictionary &cache)
{
    // Keys come in a fixed order: file, result, correction_count, char_count, errors, red_spans,
    // selection, then the optional suggestion and triage members; the object ends with a newline,
    // one line per file.
    sink.put("{\"file\":" + jsonString(file) + ",\"result\":");
    putJsonCp1251(sink, c.result.text());
    sink.put(",\"correction_count\":" + std::to_string(c.state.correctionCount));
    sink.put(",\"char_count\":" + std::to_string(c.result.length()));
    sink.put(",\"errors\":[");
    for (size_t i = 0; i < c.errors.size(); ++i) {
        if (i)
            sink.put(",");
        putJsonCp1251(sink, c.errors[i]);
    }
    sink.put("],\"red_spans\":" + redSpansJson(c.result));
    sink.put(",\"selection\":[" + std::to_string(c.result.selStart()) + "," + std::to_string(c.result.selLength()) + "]");
    // Suggestions need both a loaded suggester and a nonzero --suggest count.
    if (o.suggester && o.suggest)
        sink.put(suggestionsMember(*o.suggester, c.errors, o.suggest));
    if (o.triage) {
        // The shared_ptr is copied into the lambda so the suggester lives as long as the function;
        // without one an empty SuggestFn is passed, and the count falls back to 5 when o.suggest
        // is 0.
        const std::shared_ptr<const dictionary::Suggester> suggester = o.suggester;
        triage::SuggestFn suggest;
        if (suggester)
            suggest = [suggester](std::string_view w, size_t n) { return suggester->suggest(w, n); };
        sink.put(unknownWordsMember(
            c.errors, [&cache](std::string_view w) { return cache.lookup(w).accepted; }, suggest, o.suggest ? o.suggest : 5));
    }
    sink.put("}\n");
}

size_t distinctCount(const std::vector<std::string> &words)
{
    // The views point into words, which outlive the set; words equal byte for byte count once,
    // e.g. {a, b, a} gives 2.
    return std::unordered_set<std::string_view>(words.begin(), words.end()).size();
}

// "a.txt: 3 corrections, 5 unknown words (4 different): слово, другое, ..."
std::string readableLine(const std::string &file, const Record &r, const std::vector<std::string> &errors)
{
    // The singular form is used only for exactly 1, and "(N different)" appears only when some
    // word repeats.
    std::string line = file + ": " + std::to_string(r.corrections) +
                       (r.corrections == 1 ? " correction, " : " corrections, ") + std::to_string(r.errorCount) +
                       (r.errorCount == 1 ? " unknown word" : " unknown words");
    if (r.distinctErrors != r.errorCount)
        line += " (" + std::to_string(r.distinctErrors) + " different)";
    // At most five distinct words are shown, in order of first occurrence; ", ..." follows
    // whenever any word comes after the fifth distinct one, even a repeat: a b c d e a ends in "e,
    // ...".
    constexpr size_t kShown = 5;
    std::set<std::string> shown;
    for (const std::string &w : errors) {
        if (shown.size() == kShown) {
            line += ", ...";
            break;
        }
        if (!shown.insert(w).second)
            continue;
        line += (shown.size() == 1 ? ": " : ", ") + cp1251::toUtf8(w);
    }
    return line + "\n";
}

// One line per occurrence, repeats included, in the run's order.
std::string listLines(const std::vector<std::string> &errors)
{
    std::string out;
    for (const std::string &w : errors)
        out += cp1251::toUtf8(w) + "\n";
    return out;
}

// Only one description is made, with JSON before the list and the list before the readable line;
// with none chosen, out stays empty. The Sink's destructor writes the JSON tail when the block
// ends.
void describe(const Options &o, const std::string &file, const Corrected &c, dictionary::Dictionary &cache, FileResult &r,
              FILE *direct)
{
    if (o.json) {
        Sink sink(direct, r.out);
        putResultJson(sink, o, file, c, cache);
    } else if (o.list) {
        r.out = listLines(c.errors);
    } else if (o.readable()) {
        r.out = readableLine(file, r.record, c.errors);
    }
}

// The stderr line is always set; a JSON error line is made only with --json, written at once when
// direct is given and kept in out otherwise, so other modes print nothing on stdout for a failed
// file.
void describeFailure(const Options &o, const std::string &file, const std::string &what, FileResult &r, FILE *direct)
{
    r.record.status = Record::Failed;
    r.record.error = what;
    r.err = "rivavez-cli: " + what + "\n";
    if (o.json) {
        const std::string line = "{\"file\":" + jsonString(file) + ",\"error\":" + jsonString(what) + "}\n";
        if (direct)
            std::fwrite(line.data(), 1, line.size(), direct);
        else
            r.out = line;
    }
}

double secondsSince(std::chrono::steady_clock::time_point t)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
}

} // namespace

FileResult processFile(const Options &o, const Job &job, dictionary::Dictionary &cache,
                       documents::WordConverter &converter, FILE *direct)
{
    const auto start = std::chrono::steady_clock::now();
    FileResult r;
    r.record.file = job.file;
    r.record.output = job.output;
    // A skipped document returns with zero counts, no staged output, and no measured seconds.
    if (o.resume && outputIsCurrent(job.file, job.output)) {
        r.record.status = Record::Skipped;
        return r;
    }
    try {
        Corrected c;
        {
            TextPane source;
            documents::loadDocument(source, job.file, converter);
            correct(o, cache, source, c);
        }
        // Only jobs with an output stage bytes, and nothing is put in place until
        // OutputBatch::flush commits it.
        if (!job.output.empty())
            r.staged = std::make_unique<StagedFile>(job.output, c.result.saveToBytes());
        r.record.corrections = c.state.correctionCount;
        r.record.characters = c.result.length();
        r.record.errorCount = static_cast<int64_t>(c.errors.size());
        r.record.distinctErrors = static_cast<int64_t>(distinctCount(c.errors));
        describe(o, job.file, c, cache, r, direct);
    } catch (const std::bad_alloc &) {
        describeFailure(o, job.file, kFailedToSaveStream, r, direct);
    } catch (const std::exception &e) {
        describeFailure(o, job.file, e.what(), r, direct);
    }
    r.record.seconds = secondsSince(start);
    return r;
}

bool OutputBatch::add(size_t index, FileResult r)
{
    // The clock starts at the first result of each group, because flush leaves group_ empty.
    if (group_.empty())
        first_ = std::chrono::steady_clock::now();
    group_.emplace_back(index, std::move(r));
    // A group is small enough that a kill loses little work, large enough to share syncs.
    return group_.size() >= 1000 || secondsSince(first_) >= 1.0;
}

void OutputBatch::fail(FileResult &r, const std::exception &e)
{
    // Dropping the staged file means a failed result is never committed by flush.
    r.staged.reset();
    r.record.status = Record::Failed;
    r.record.error = e.what();
    r.err = std::string("rivavez-cli: ") + e.what() + "\n";
}

std::vector<std::pair<size_t, FileResult>> OutputBatch::flush()
{
    std::vector<StagedFile *> staged;
    for (auto &[i, r] : group_)
        if (r.staged)
            staged.push_back(r.staged.get());
    // After the shared sync, each file's own sync runs in its own try, so a throw fails only that
    // result.
    syncTogether(staged);
    for (auto &[i, r] : group_) {
        try {
            if (r.staged)
                r.staged->sync();
        } catch (const std::exception &e) {
            fail(r, e);
        }
    }
    // The lines are built after the syncs, so a file whose sync failed is reported as failed, not
    // as ok.
    std::string lines;
    for (auto &[i, r] : group_)
        lines += recordJson(r.record);
    try {
        if (report_)
            report_->append(lines);
    } catch (const std::exception &e) {
        // No output takes its place without its line.
        for (auto &[i, r] : group_)
            if (r.staged)
                fail(r, e);
    }
    std::set<std::string> folders; // sorted, so the same folder is synced once
    for (auto &[i, r] : group_) {
        if (!r.staged)
            continue;
        try {
            // A folder joins the sync set only after its file's commit succeeds.
            r.staged->commit();
            folders.insert(r.staged->folder());
        } catch (const std::exception &e) {
            // The report already holds "ok" for it: the later line is the one that counts.
            fail(r, e);
            try {
                if (report_)
                    report_->append(recordJson(r.record));
            } catch (const std::exception &) {
                // the failure is on stderr and in the exit status all the same
            }
        }
        // The staged file is released after its commit or failure; the group keeps only the
        // records.
        r.staged.reset();
    }
    // Folders are synced once, after all renames, so the renames of a group share the folder
    // syncs.
    syncFoldersTogether(std::vector<std::string>(folders.begin(), folders.end()));
    // The group is returned and group_ left empty for the next add.
    return std::exchange(group_, {});
}

namespace {

enum class Encoding { Cp1251, Utf8, Utf8Bom, Rtf };

// The encoding the loader read the text in, so the result goes back out in it: text that
// merely happens to be valid UTF-8 but was read as cp1251 is written back as cp1251.
Encoding encodingOf(std::string_view bytes)
{
    // RTF is checked first; text that readAsUtf8 rejects is cp1251; only then does the BOM choose
    // between the two UTF-8 forms.
    if (looksLikeRtf(bytes))
        return Encoding::Rtf;
    if (!cp1251::readAsUtf8(bytes))
        return Encoding::Cp1251;
    // On input shorter than three bytes, substr yields the whole input, so the comparison simply
    // fails.
    return bytes.substr(0, 3) == "\xEF\xBB\xBF" ? Encoding::Utf8Bom : Encoding::Utf8;
}

// The result pane's text in the shape the input had: its encoding, LF line breaks when it
// had no CR at all, and without the line break that loading puts after the last line.
std::string filterOutput(std::string_view input, Encoding enc, const TextPane &result)
{
    // RTF input gets the pane saved as RTF bytes; line breaks are left as they are.
    if (enc == Encoding::Rtf)
        return result.saveToBytes();
    std::string text = result.text();
    // Only one trailing CR LF is cut, e.g. "a\r\nb\r\n" becomes "a\r\nb".
    if (text.size() >= 2 && text.compare(text.size() - 2, 2, "\r\n") == 0)
        text.resize(text.size() - 2);
    // Only when the input has no CR at all does each CR LF pair become LF, e.g. "a\r\nb" becomes
    // "a\nb"; a lone CR is kept.
    if (input.find('\r') == std::string_view::npos) {
        std::string lf;
        lf.reserve(text.size());
        for (size_t i = 0; i < text.size(); ++i)
            if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n'))
                lf.push_back(text[i]);
        text.swap(lf);
    }
    if (enc == Encoding::Cp1251)
        return text;
    // UTF-8 input gets the text converted back, with the BOM restored when the input began with
    // one.
    return (enc == Encoding::Utf8Bom ? "\xEF\xBB\xBF" : "") + cp1251::toUtf8(text);
}

} // namespace

int runFilter(const Options &o)
{
    // All of stdin is read before anything is corrected, and each call builds its own dictionary
    // cache.
    const std::string input((std::istreambuf_iterator<char>(std::cin)), std::istreambuf_iterator<char>());
    dictionary::Dictionary cache(o.wordFolders());
    FileResult r;
    try {
        Corrected c;
        {
            TextPane source;
            source.loadFromBytes(input);
            correct(o, cache, source, c);
        }
        if (o.json || o.list)
            describe(o, "-", c, cache, r, nullptr);
        else
            r.out = filterOutput(input, encodingOf(input), c.result);
    } catch (const std::exception &e) {
        describeFailure(o, "-", e.what(), r, nullptr);
    }
    // stdout is written before stderr; a failure without --json leaves stdout empty and exits with
    // 1.
    std::fwrite(r.out.data(), 1, r.out.size(), stdout);
    std::fwrite(r.err.data(), 1, r.err.size(), stderr);
    return r.ok() ? 0 : 1;
}

} // namespace rivavez::cli
