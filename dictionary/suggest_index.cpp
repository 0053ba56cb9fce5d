/*
 * Builds the suggester's letter tree from word files and a frequency list, and stores it in an
 * index file and reads it back. buildIndex lowers every file into one buffer, sorts and
 * deduplicates the forms, then lays the tree out breadth-first: each queue entry is a range of
 * sorted forms that share their first `depth` letters. folderStamp records the files a tree came
 * from, so a loader compares stamps before it uses a stored index. serializeIndex writes magic,
 * stamp, Mixed spellings and raw nodes, and parseIndex reads them back in that order.
 */
#include "suggest_index.h"

#include "engine/cp1251.h"
#include "engine/errors.h"
#include "engine/file_io.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <dirent.h>
#include <sys/stat.h>

namespace rivavez::dictionary {

namespace {

// Eight bytes with no terminator; parseIndex rejects any input that does not begin with them.
constexpr char kMagic[8] = {'R', 'V', 'Z', 'S', 'U', 'G', '0', '1'};

// `folded` points into buildIndex's lowered buffer and `original` into the word file, so both must
// outlive the vector of forms.
struct Form {
    std::string_view folded;
    Spelling spelling;
    std::string_view original;
};

// The lines of a word file (CR LF or LF) as (offset, length), empty lines left out.
void collectForms(const std::string &file, std::vector<std::pair<size_t, size_t>> &spans)
{
    // A last line without '\n' still counts, and i = j + 1 then passes the end and stops the loop.
    size_t i = 0;
    while (i < file.size()) {
        size_t j = file.find('\n', i);
        if (j == std::string::npos)
            j = file.size();
        size_t end = j;
        if (end > i && file[end - 1] == '\r')
            --end;
        if (end > i)
            spans.emplace_back(i, end - i);
        i = j + 1;
    }
}

std::unordered_map<std::string, uint8_t> readFrequencies(std::string_view utf8)
{
    std::unordered_map<std::string, uint8_t> freq;
    size_t i = 0;
    while (i < utf8.size()) {
        size_t j = utf8.find('\n', i);
        if (j == std::string_view::npos)
            j = utf8.size();
        const std::string_view line = utf8.substr(i, j - i);
        // The count follows the last space, so a word may hold spaces; a line that starts with its
        // only space is skipped.
        const size_t space = line.rfind(' ');
        if (space != std::string_view::npos && space > 0) {
            // Text that is no number gives 0 and so frequency class 1.
            const double count = std::strtod(std::string(line.substr(space + 1)).c_str(), nullptr);
            std::string word = cp1251::lower(cp1251::fromUtf8(line.substr(0, space)));
            // Lines that lower to the same word (Роза, роза) keep the larger class.
            auto [it, fresh] = freq.emplace(std::move(word), frequencyClass(count));
            if (!fresh)
                it->second = std::max(it->second, frequencyClass(count));
        }
        i = j + 1;
    }
    return freq;
}

// A form spelled with ё counts as the same form with е when the list has only that one
// (frequency lists usually write е).
uint8_t frequencyOf(const std::unordered_map<std::string, uint8_t> &freq, std::string_view folded)
{
    std::string key(folded);
    auto it = freq.find(key);
    if (it != freq.end())
        return it->second;
    constexpr char kYo = '\xB8', kYe = '\xE5'; // ё, е
    // Only a form with ё gets the second lookup: ёж is tried as еж.
    if (key.find(kYo) == std::string::npos)
        return 0;
    std::replace(key.begin(), key.end(), kYo, kYe);
    it = freq.find(key);
    return it == freq.end() ? 0 : it->second;
}

// Host byte order, so an index file is read back on the same kind of machine that wrote it.
void putU32(std::string &out, uint32_t v) { out.append(reinterpret_cast<const char *>(&v), 4); }

bool getU32(std::string_view &in, uint32_t &v)
{
    if (in.size() < 4)
        return false;
    std::memcpy(&v, in.data(), 4);
    in.remove_prefix(4);
    return true;
}

bool getBytes(std::string_view &in, std::string &out)
{
    uint32_t n;
    // The length is checked against what remains before copying, so a damaged length fails instead
    // of reading past the end.
    if (!getU32(in, n) || in.size() < n)
        return false;
    out.assign(in.data(), n);
    in.remove_prefix(n);
    return true;
}

void putBytes(std::string &out, std::string_view s)
{
    putU32(out, static_cast<uint32_t>(s.size()));
    out.append(s);
}

} // namespace

Spelling spellingOf(std::string_view word, std::string_view folded)
{
    // Tried in Spelling order, so an all-lower form or one with no letters is Lower, never Upper.
    if (word == folded)
        return Spelling::Lower;
    if (applySpelling(folded, Spelling::Capitalised) == word)
        return Spelling::Capitalised;
    if (applySpelling(folded, Spelling::Upper) == word)
        return Spelling::Upper;
    return Spelling::Mixed;
}

std::string applySpelling(std::string_view folded, Spelling s)
{
    std::string out(folded);
    if (s == Spelling::Capitalised && !out.empty())
        out[0] = static_cast<char>(cp1251::toUpper(static_cast<unsigned char>(out[0])));
    else if (s == Spelling::Upper)
        for (char &c : out)
            c = static_cast<char>(cp1251::toUpper(static_cast<unsigned char>(c)));
    return out;
}

uint8_t frequencyClass(double count)
{
    // Also catches NaN: any listed word gets at least class 1, leaving 0 for unlisted words.
    if (!(count >= 1))
        return 1;
    // Worked numbers: 1000 gives 1 + round(8 × 6.908) = 56; 2e9 gives 1 + round(171.3) = 172.
    return static_cast<uint8_t>(std::min(255.0, 1 + std::round(8 * std::log(count))));
}

Suggester::Index buildIndex(const std::vector<std::string> &wordFiles, std::string_view frequencyUtf8)
{
    // Every form, folded, in one buffer; the originals stay in the files.
    std::string folded;
    std::vector<Form> forms;
    {
        size_t total = 0;
        for (const auto &f : wordFiles)
            total += f.size();
        // Reserving the whole size keeps `folded` from moving, which would leave every view taken
        // into it dangling.
        folded.reserve(total);
    }
    std::vector<std::pair<size_t, size_t>> spans;
    for (size_t fi = 0; fi < wordFiles.size(); ++fi) {
        const std::string &file = wordFiles[fi];
        spans.clear();
        collectForms(file, spans);
        const size_t base = folded.size();
        // The offsets from the original file index the lowered copy, so lowering must keep the
        // length.
        folded += cp1251::lower(file);
        for (size_t k = 0; k < spans.size(); ++k) {
            const auto [off, len] = spans[k];
            const std::string_view f(folded.data() + base + off, len);
            const std::string_view o(file.data() + off, len);
            forms.push_back(Form{f, spellingOf(o, f), o});
        }
    }
    // One entry per folded form; a lower-case spelling wins over capitals (роза over Роза).
    std::sort(forms.begin(), forms.end(), [](const Form &a, const Form &b) {
        // Lower (0) sorts first among equal folded forms, and unique keeps the first, which gives
        // the lower-case preference.
        return a.folded != b.folded ? a.folded < b.folded : a.spelling < b.spelling;
    });
    forms.erase(std::unique(forms.begin(), forms.end(),
                            [](const Form &a, const Form &b) { return a.folded == b.folded; }),
                forms.end());

    const auto freq = readFrequencies(frequencyUtf8);
    Suggester::Index index;
    auto &nodes = index.nodes;
    nodes.reserve(forms.size() * 2);
    // The root carries no letter and holds a word only when an empty form exists.
    nodes.push_back(Suggester::Node{0, 0, 0, 0, 0});
    struct Range {
        size_t lo, hi, depth;
        uint32_t node;
    };
    std::deque<Range> queue;
    // FIFO order makes this breadth-first: the children of one node are appended together, so each
    // child list is contiguous.
    queue.push_back(Range{0, forms.size(), 0, 0});
    while (!queue.empty()) {
        const Range r = queue.front();
        queue.pop_front();
        size_t k = r.lo;
        // A node with no children gets the same value as the next node, which makes its child
        // range empty.
        nodes[r.node].firstChild = static_cast<uint32_t>(nodes.size());
        // In a sorted range the form exactly `depth` long sorts first, so it marks this node as a
        // word end: flag bit 0 plus the spelling in bits 1-2.
        if (k < r.hi && forms[k].folded.size() == r.depth) {
            const Form &f = forms[k];
            Suggester::Node &n = nodes[r.node];
            n.flags = static_cast<uint8_t>(1 | static_cast<uint8_t>(f.spelling) << 1);
            n.frequency = frequencyOf(freq, f.folded);
            if (f.spelling == Spelling::Mixed)
                index.mixed.emplace(std::string(f.folded), std::string(f.original));
            ++k;
        }
        while (k < r.hi) {
            // Sorting keeps forms with the same next letter together, so each run [k, m) becomes
            // one child.
            const char c = forms[k].folded[r.depth];
            size_t m = k;
            while (m < r.hi && forms[m].folded[r.depth] == c)
                ++m;
            // Keeps node indices, and the closing node, within 32 bits.
            if (nodes.size() >= 0xFFFFFFF0u)
                throw Error("the dictionary is too large for the suggestion index");
            queue.push_back(Range{k, m, r.depth + 1, static_cast<uint32_t>(nodes.size())});
            nodes.push_back(Suggester::Node{0, static_cast<uint8_t>(c), 0, 0, 0});
            k = m;
        }
    }
    // The closing node ends the last real node's child range and points to itself, which
    // parseIndex requires.
    nodes.push_back(Suggester::Node{static_cast<uint32_t>(nodes.size()), 0, 0, 0, 0});
    nodes.shrink_to_fit();
    return index;
}

// `folder` is joined to names directly, so it must end in '/'; the sort makes build order and
// stamp independent of readdir order.
std::vector<std::string> wordFilePaths(const std::string &folder)
{
    std::vector<std::string> paths;
    DIR *dir = ::opendir(folder.c_str());
    if (!dir)
        throw FileError::cannotOpen(folder, errno);
    while (dirent *e = ::readdir(dir)) {
        const std::string name = e->d_name;
        if (name.size() > 4 && name.compare(name.size() - 4, 4, ".txt") == 0)
            paths.push_back(folder + name);
    }
    ::closedir(dir);
    std::sort(paths.begin(), paths.end());
    return paths;
}

std::string folderStamp(const std::string &folder, const std::string &frequencyFile)
{
    // Each file by its name, size and modification time in whole seconds: what survives
    // installing and packing (the times are copied, a package's archive keeps seconds),
    // so an index built beside the generated words stays valid in the installed folder.
    std::string stamp;
    auto add = [&](const std::string &path, const std::string &name) {
        struct stat st {};
        stamp += name;
        // A file stat cannot read adds only its name, so the stamp still differs from that of a
        // readable file.
        if (::stat(path.c_str(), &st) == 0)
            stamp += ' ' + std::to_string(st.st_size) + ' ' + std::to_string(st.st_mtim.tv_sec);
        stamp += '\n';
    };
    for (const auto &p : wordFilePaths(folder))
        add(p, p.substr(folder.size()));
    stamp += "frequencies ";
    // With no frequency file the stamp ends in "frequencies " and nothing more; a name without '/'
    // is kept whole because npos + 1 is 0.
    if (!frequencyFile.empty())
        add(frequencyFile, frequencyFile.substr(frequencyFile.rfind('/') + 1));
    return stamp;
}

std::string serializeIndex(const Suggester::Index &index)
{
    std::string out(kMagic, sizeof kMagic);
    putBytes(out, index.stamp);
    putU32(out, static_cast<uint32_t>(index.mixed.size()));
    for (const auto &[folded, spelled] : index.mixed) {
        putBytes(out, folded);
        putBytes(out, spelled);
    }
    putU32(out, static_cast<uint32_t>(index.nodes.size()));
    // The nodes are copied byte for byte, so the file depends on this build's Node layout.
    out.append(reinterpret_cast<const char *>(index.nodes.data()), index.nodes.size() * sizeof(Suggester::Node));
    return out;
}

bool parseIndex(std::string_view in, Suggester::Index &index)
{
    if (in.size() < sizeof kMagic || std::memcmp(in.data(), kMagic, sizeof kMagic) != 0)
        return false;
    in.remove_prefix(sizeof kMagic);
    uint32_t mixed, count;
    if (!getBytes(in, index.stamp) || !getU32(in, mixed))
        return false;
    for (uint32_t i = 0; i < mixed; ++i) {
        std::string folded, spelled;
        if (!getBytes(in, folded) || !getBytes(in, spelled))
            return false;
        index.mixed.emplace(std::move(folded), std::move(spelled));
    }
    // A tree needs at least the closing node, and the node bytes must fill the rest exactly.
    if (!getU32(in, count) || count == 0 || in.size() != size_t(count) * sizeof(Suggester::Node))
        return false;
    index.nodes.resize(count);
    std::memcpy(index.nodes.data(), in.data(), in.size());
    // The walk trusts the child ranges: check that they stay inside the tree and grow.
    for (uint32_t i = 0; i + 1 < count; ++i)
        if (index.nodes[i].firstChild > index.nodes[i + 1].firstChild || index.nodes[i].firstChild > count - 1 ||
            (index.nodes[i].firstChild <= i && index.nodes[i].firstChild != index.nodes[i + 1].firstChild))
            return false;
    // The loop above checks that starts never decrease, stay in the tree, and lie after their node
    // unless the range is empty; the last node must be the self-pointing closing node.
    return index.nodes[count - 1].firstChild == count - 1;
}

} // namespace rivavez::dictionary
