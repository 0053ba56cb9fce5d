#include "hyphenated.h"

#include "engine/cp1251.h"

#include <map>
#include <string_view>

namespace rivavez::dicgen {

namespace {

using Words = std::vector<std::string>;
using Forms = std::unordered_set<std::string>;

// cp1251 bytes of the letters the classes look at.
constexpr char kYo = '\xB8'; // ё
constexpr char kYe = '\xE5'; // е

std::string cp(std::string_view utf8) { return cp1251::fromUtf8(utf8); }

bool endsWith(std::string_view s, std::string_view tail)
{
    return s.size() >= tail.size() && s.substr(s.size() - tail.size()) == tail;
}

// "как{ой,ого}" -> "какой", "какого"; one brace group per item, "{,а}" allows the bare stem.
void expandItem(std::string_view item, Words &out)
{
    const size_t open = item.find('{');
    if (open == std::string_view::npos) {
        out.push_back(cp(item));
        return;
    }
    const size_t close = item.find('}', open);
    const std::string_view head = item.substr(0, open);
    const std::string_view tail = item.substr(close + 1);
    std::string_view alts = item.substr(open + 1, close - open - 1);
    for (;;) {
        const size_t comma = alts.find(',');
        out.push_back(cp(std::string(head) + std::string(alts.substr(0, comma)) + std::string(tail)));
        if (comma == std::string_view::npos)
            break;
        alts.remove_prefix(comma + 1);
    }
}

// A space-separated list of items (UTF-8, braces allowed) -> cp1251 words.
Words list(std::string_view items)
{
    Words out;
    while (!items.empty()) {
        const size_t space = items.find(' ');
        const std::string_view item = items.substr(0, space);
        if (!item.empty())
            expandItem(item, out);
        if (space == std::string_view::npos)
            break;
        items.remove_prefix(space + 1);
    }
    return out;
}

// Closed classes of grammar. Inflected forms are spelled out because the dictionary keeps
// most pronoun forms as separate entries, not as affixes of one stem.
const char *const kQuestionWords =
    "кто кого кому кем ком что чего чему чем чём "
    "как{ой,ого,ому,им,ом,ая,ую,ое,ие,их,ими,ою} "
    "ч{ей,ьего,ьему,ьим,ьём,ья,ьей,ью,ьё,ьи,ьих,ьими,ьею} "
    "где куда откуда когда как почему зачем отчего сколько скольк{их,им,ими}";
// кое- and кой- take the pronouns and the adverbs of place, time and manner, not "why".
const char *const kKoeWords =
    "кто кого кому кем ком что чего чему чем чём "
    "как{ой,ого,ому,им,ом,ая,ую,ое,ие,их,ими,ою} "
    "ч{ей,ьего,ьему,ьим,ьём,ья,ьей,ью,ьё,ьи,ьих,ьими,ьею} "
    "где куда откуда когда как";
const char *const kPossessiveDatives = "моему твоему своему нашему вашему";
const char *const kPersonalAndPointers =
    "я меня мне мной ты тебя тебе тобой он его ему им нём она её ей ней оно "
    "мы нас нам нами вы вас вам вами они их ими них "
    "так тут там вот тогда теперь сейчас здесь";
const char *const kTakiWords = "всё все так опять довольно прямо снова вновь наконец";
const char *const kCompass =
    "запад{,а,у,ом,е} восток{,а,у,ом,е} "
    "западн{ый,ого,ому,ым,ом,ая,ой,ую,ое,ые,ых,ыми,ою} "
    "восточн{ый,ого,ому,ым,ом,ая,ой,ую,ое,ые,ых,ыми,ою}";
// Set phrases whose halves the dictionary holds for them alone (давным, точь, подобру, ...).
const char *const kSetPhrases =
    "давным-давно точь-в-точь подобру-поздорову крест-накрест волей-неволей мало-помалу "
    "худо-бедно шиворот-навыворот более-менее видимо-невидимо";
// Words doubled for emphasis.
const char *const kDoubled = "еле чуть едва только вот да нет ну так много очень тихо";

// The open classes, found among the forms themselves.
struct Classes {
    Words adjectiveDatives; // новому, другому, прежнему: по-новому
    Words skiAdverbs;       // русски, дружески: по-русски
    Words yiAdverbs;        // волчьи, птичьи: по-волчьи
    Words imperatives;      // дай, дайте, скажи, скажите: дай-ка
};

Classes findClasses(const Forms &forms)
{
    const std::string omu = cp("ому"), emu = cp("ему"), yj = cp("ый"), ij = cp("ий"), oj = cp("ой");
    const std::string aya = cp("ая"), yaya = cp("яя"), ski = cp("ски"), tski = cp("цки");
    const std::string yi = cp("ьи"), ya = cp("ья"), ego = cp("ьего"), te = cp("те");
    const std::string jiy = cp("йиь");
    auto has = [&](const std::string &w) { return forms.count(w) != 0; };

    Classes c;
    for (const std::string &w : forms) {
        // The dative of an adjective: the stem also takes the masculine and the feminine
        // endings, which no noun stem does (дому has no дый, дая).
        if (endsWith(w, omu) || endsWith(w, emu)) {
            const std::string stem = w.substr(0, w.size() - 3);
            if ((has(stem + yj) || has(stem + ij) || has(stem + oj)) && (has(stem + aya) || has(stem + yaya)))
                c.adjectiveDatives.push_back(w);
        }
        // The adverb of a "-ский"/"-цкий" adjective (the affix file's own "ий" -> "и" rule).
        if ((endsWith(w, ski) || endsWith(w, tski)) && has(w.substr(0, w.size() - 1) + ij))
            c.skiAdverbs.push_back(w);
        // The plural of a possessive "-ий" adjective: волчий, волчья, волчьего, волчьи.
        if (endsWith(w, yi)) {
            const std::string stem = w.substr(0, w.size() - 2);
            if (has(stem + ij) && has(stem + ya) && has(stem + ego))
                c.yiAdverbs.push_back(w);
        }
        // An imperative: it ends in й, и or ь and its plural adds "те". Two-letter words are
        // left out: ли + те is лите, but ли is a particle.
        if (w.size() >= 3 && jiy.find(w.back()) != std::string::npos && has(w + te)) {
            c.imperatives.push_back(w);
            c.imperatives.push_back(w + te);
        }
    }
    return c;
}

struct Rule {
    const char *name;
    Words left;
    Words right;
};

Words concat(Words a, const Words &b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

std::vector<Rule> rules(const Classes &c)
{
    return {
        {"кто-то, какой-либо, где-нибудь", list(kQuestionWords), list("то либо нибудь")},
        {"кое-кто, кой-какой", list("кое кой"), list(kKoeWords)},
        {"по-новому, по-моему", list("по"), concat(c.adjectiveDatives, list(kPossessiveDatives))},
        {"по-русски", list("по"), c.skiAdverbs},
        {"по-волчьи", list("по"), c.yiAdverbs},
        {"во-первых, в-третьих", list("во"), list("первых вторых")},
        {"в-третьих", list("в"), list("третьих четвёртых пятых шестых седьмых восьмых девятых десятых")},
        {"из-за, из-под", list("из"), list("за под")},
        {"по-над, по-за", list("по"), list("над за")},
        {"дай-ка, ну-ка", concat(c.imperatives, list("ну на нате")), list("ка")},
        {"всё-таки", list(kTakiWords), list("таки")},
        {"я-то, так-то", list(kPersonalAndPointers), list("то")},
        {"северо-запад, юго-восточный", list("северо юго"), list(kCompass)},
    };
}

// Every part between hyphens is an accepted form: hunspell's own test for a hyphenated word.
bool partsAccepted(const std::string &word, const Forms &forms)
{
    size_t start = 0;
    for (;;) {
        const size_t dash = word.find('-', start);
        const std::string part = word.substr(start, dash - start);
        if (part.empty() || !forms.count(part))
            return false;
        if (dash == std::string::npos)
            return true;
        start = dash + 1;
    }
}

class Collector {
public:
    Collector(const Forms &forms, HyphenatedWords &out) : forms_(forms), out_(out) {}

    void startRule(const char *name) { out_.perRule.push_back({name, 0}); }

    // Adds the word when hunspell would accept it, and its spelling with е for ё, which
    // most texts use and the dictionary holds beside the ё forms.
    void add(const std::string &word)
    {
        offer(word);
        if (word.find(kYo) != std::string::npos) {
            std::string plain = word;
            for (char &ch : plain)
                if (ch == kYo)
                    ch = kYe;
            offer(plain);
        }
    }

private:
    void offer(const std::string &word)
    {
        if (partsAccepted(word, forms_) && !forms_.count(word) && seen_.insert(word).second) {
            out_.words.push_back(word);
            ++out_.perRule.back().words;
        }
    }

    const Forms &forms_;
    HyphenatedWords &out_;
    std::unordered_set<std::string> seen_;
};

} // namespace

HyphenatedWords deriveHyphenatedWords(const Forms &lowerForms)
{
    HyphenatedWords out;
    Collector collect(lowerForms, out);
    const Classes classes = findClasses(lowerForms);
    for (const Rule &rule : rules(classes)) {
        collect.startRule(rule.name);
        for (const std::string &l : rule.left)
            for (const std::string &r : rule.right)
                collect.add(l + '-' + r);
    }
    collect.startRule("давным-давно, точь-в-точь");
    for (const std::string &phrase : list(kSetPhrases))
        collect.add(phrase);
    collect.startRule("еле-еле, вот-вот");
    for (const std::string &w : list(kDoubled))
        collect.add(w + '-' + w);
    return out;
}

} // namespace rivavez::dicgen
