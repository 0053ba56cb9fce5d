/*
 * Implements the --words mode and the JSON pieces that list spelling suggestions. Words are
 * handled in cp1251 and converted to UTF-8 only when written as JSON. runWords reads the input,
 * splits it into trimmed lines, judges each line against the word folders and prints one object
 * per word, opening the suggester only when it is first needed. suggestionsMember builds the
 * per-document map of suggestions from a list of error words.
 */
#include "cli_suggest.h"

#include "cli_json.h"

#include "dictionary/dictionary.h"
#include "engine/cp1251.h"
#include "engine/file_io.h"
#include "engine/formats.h"

#include <iostream>
#include <iterator>
#include <unordered_set>

namespace rivavez::cli {

std::string jsonList(const std::vector<std::string> &words)
{
    std::string out = "[";
    for (size_t i = 0; i < words.size(); ++i)
        out += (i ? "," : "") + jsonString(cp1251::toUtf8(words[i]));
    return out + "]";
}

namespace {

std::string readInput(const std::string &file)
{
    // "-" reads all of standard input up to its end.
    if (file != "-")
        return readWholeFile(file);
    return std::string(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>());
}

// The words of the input, one a line, without surrounding spaces and tabs.
std::vector<std::string> wordLines(const std::string &bytes)
{
    const std::string text = readPlainText(bytes).text;
    std::vector<std::string> words;
    size_t i = 0;
    while (i <= text.size()) {
        // Lines are split at each "\r\n". The <= and the final step past the end also take a last
        // line with no line end; lines that are empty after trimming are dropped.
        size_t j = text.find("\r\n", i);
        if (j == std::string::npos)
            j = text.size();
        size_t a = i, b = j;
        while (a < b && (text[a] == ' ' || text[a] == '\t'))
            ++a;
        while (b > a && (text[b - 1] == ' ' || text[b - 1] == '\t'))
            --b;
        if (b > a)
            words.push_back(text.substr(a, b - a));
        i = j + 2;
    }
    return words;
}

} // namespace

std::unique_ptr<dictionary::Suggester> openSuggester(const Options &o)
{
    if (o.dic.empty())
        return dictionary::openDefaultSuggester();
    return dictionary::Suggester::open(dictionary::WordFolders{o.dic, {}}, dictionary::defaultFrequencyFile(o.dic),
                                       dictionary::defaultCacheFolder());
}

int runWords(const Options &o, FILE *out)
{
    // Five suggestions per unknown word unless --suggest gave a number.
    const size_t n = o.suggest ? o.suggest : 5;
    try {
        const std::vector<std::string> words = wordLines(readInput(o.wordsFile));
        dictionary::Dictionary cache(o.wordFolders(), dictionary::WordFileCache::KeepFiles);
        std::unique_ptr<dictionary::Suggester> suggester;
        for (const std::string &w : words) {
            const bool known = cache.lookup(w).accepted;
            std::string line = "{\"word\":" + jsonString(cp1251::toUtf8(w)) + ",\"known\":" + (known ? "true" : "false");
            if (!known) {
                // Opened on the first unknown word, so a list of known words never opens the
                // index.
                if (!suggester)
                    suggester = openSuggester(o);
                line += ",\"suggestions\":" + jsonList(suggester->suggest(w, n));
            }
            line += "}\n";
            // Each line is written as soon as it is built, so the output grows while the list is
            // still being read.
            std::fwrite(line.data(), 1, line.size(), out);
        }
        std::fflush(out);
        return 0;
    } catch (const std::exception &e) {
        std::cerr << "rivavez-cli: " << e.what() << "\n";
        return 1;
    }
}

std::string suggestionsMember(const dictionary::Suggester &suggester, const std::vector<std::string> &errors, size_t n)
{
    std::string out = ",\"suggestions\":{";
    std::unordered_set<std::string> seen;
    for (const std::string &w : errors) {
        // Only a word's first occurrence is written. Example: errors {a, b, a} give
        // {"a":[...],"b":[...]}; the comma test works because seen grows only for new words.
        if (!seen.insert(w).second)
            continue;
        out += (seen.size() > 1 ? "," : "") + jsonString(cp1251::toUtf8(w)) + ":" + jsonList(suggester.suggest(w, n));
    }
    return out + "}";
}

} // namespace rivavez::cli
