// List numbering of the RTF reader.
#include "rtf_lists.h"

#include <algorithm>

namespace rivavez::rtf {

namespace {

std::string roman(int32_t n, bool upper)
{
    static const struct {
        int value;
        const char *digits;
    } kRoman[] = {{1000, "m"}, {900, "cm"}, {500, "d"}, {400, "cd"}, {100, "c"}, {90, "xc"}, {50, "l"},
                  {40, "xl"},  {10, "x"},   {9, "ix"},   {5, "v"},   {4, "iv"},    {1, "i"}};
    std::string s;
    n = std::min(n, 3999);
    for (const auto &r : kRoman)
        for (; n >= r.value; n -= r.value)
            s += r.digits;
    if (upper)
        for (char &c : s)
            c = static_cast<char>(c - 'a' + 'A');
    return s;
}

// a, b, ... z, aa, bb, ...: the letter repeats once more each time round the alphabet.
std::string letters(int32_t n, const unsigned char *alphabet, int32_t size)
{
    const int32_t round = std::min((n - 1) / size + 1, 16);
    return std::string(static_cast<size_t>(round), static_cast<char>(alphabet[(n - 1) % size]));
}

const unsigned char kLatinLower[] = "abcdefghijklmnopqrstuvwxyz";
const unsigned char kLatinUpper[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
// а б в г д е ж з и к л м н о п р с т у ф х ц ч ш щ э ю я: the Russian letters that number
// lists (no ё, й, ъ, ы, ь).
const unsigned char kRussianLower[] = "\xE0\xE1\xE2\xE3\xE4\xE5\xE6\xE7\xE8\xEA\xEB\xEC\xED\xEE\xEF\xF0\xF1\xF2"
                                      "\xF3\xF4\xF5\xF6\xF7\xF8\xF9\xFD\xFE\xFF";
const unsigned char kRussianUpper[] = "\xC0\xC1\xC2\xC3\xC4\xC5\xC6\xC7\xC8\xCA\xCB\xCC\xCD\xCE\xCF\xD0\xD1\xD2"
                                      "\xD3\xD4\xD5\xD6\xD7\xD8\xD9\xDD\xDE\xDF";

} // namespace

std::string formatNumber(int32_t n, int32_t format)
{
    if (n < 1 && format >= 1 && format <= 4)
        n = 1;
    switch (format) {
    case 1: return roman(n, true);
    case 2: return roman(n, false);
    case 3: return letters(n, kLatinUpper, 26);
    case 4: return letters(n, kLatinLower, 26);
    case 22: return (n < 10 ? "0" : "") + std::to_string(n);
    case 58: return n < 1 ? std::to_string(n) : letters(n, kRussianLower, 28);
    case 59: return n < 1 ? std::to_string(n) : letters(n, kRussianUpper, 28);
    case 23:  // bullet: the level text is the bullet
    case 255: // no number
        return {};
    default: return std::to_string(n);
    }
}

// A list is stored when its \listid is known, and again when anything follows that could
// only come after it, so levels written after the id are kept too.
void ListNumbering::commitList()
{
    if (buildingList_ && haveId_ && (lists_.count(buildingId_) || lists_.size() < kMaxLists))
        lists_[buildingId_] = building_;
}

void ListNumbering::beginList()
{
    commitList();
    building_ = List{};
    haveId_ = false;
    buildingList_ = true;
}

void ListNumbering::setListId(int32_t id)
{
    if (!buildingList_)
        return;
    buildingId_ = id;
    haveId_ = true;
    commitList();
}

ListNumbering::Level *ListNumbering::currentLevel()
{
    if (!buildingList_ || building_.levels.empty())
        return nullptr;
    return &building_.levels.back();
}

void ListNumbering::beginLevel()
{
    if (buildingList_ && building_.levels.size() < kMaxLevels)
        building_.levels.emplace_back();
}

void ListNumbering::setLevelFormat(int32_t nfc)
{
    if (Level *l = currentLevel())
        l->format = nfc;
}

void ListNumbering::setLevelStart(int32_t start)
{
    if (Level *l = currentLevel())
        l->start = start;
}

void ListNumbering::setLevelFollow(int32_t follow)
{
    if (Level *l = currentLevel())
        l->follow = follow;
}

void ListNumbering::beginLevelText()
{
    if (Level *l = currentLevel()) {
        l->text.clear();
        l->textLength = -1;
    }
}

void ListNumbering::appendLevelText(unsigned char c)
{
    Level *l = currentLevel();
    if (!l)
        return;
    if (l->textLength < 0)
        l->textLength = c; // the first byte counts the characters that follow
    else if (l->text.size() < static_cast<size_t>(l->textLength) && l->text.size() < kMaxLevelText)
        l->text.push_back(static_cast<char>(c));
}

void ListNumbering::beginOverride()
{
    commitList();
    buildingList_ = false;
    overrideId_ = 0;
}

void ListNumbering::setOverrideListId(int32_t id) { overrideId_ = id; }

void ListNumbering::setOverrideNumber(int32_t ls)
{
    if (overrides_.count(ls) || overrides_.size() < kMaxLists)
        overrides_[ls] = overrideId_;
}

std::string ListNumbering::nextLabel(int32_t ls, int32_t ilvl)
{
    // The list being defined is complete by the time a paragraph names it.
    commitList();
    buildingList_ = false;
    const auto o = overrides_.find(ls);
    if (o == overrides_.end())
        return {};
    const auto l = lists_.find(o->second);
    if (l == lists_.end() || l->second.levels.empty())
        return {};
    List &list = l->second;
    const size_t level = std::min(static_cast<size_t>(std::max(ilvl, 0)), list.levels.size() - 1);
    const Level &def = list.levels[level];
    int32_t &counter = list.counters[level];
    counter = counter == 0 ? def.start : counter + (counter < INT32_MAX);
    std::fill(list.counters.begin() + static_cast<long>(level) + 1, list.counters.end(), 0);

    std::string label;
    for (const char ch : def.text) {
        const unsigned char c = static_cast<unsigned char>(ch);
        if (c < kMaxLevels) {
            if (c < list.levels.size()) {
                const int32_t shown = list.counters[c] == 0 ? list.levels[c].start : list.counters[c];
                label += formatNumber(shown, list.levels[c].format);
            }
        } else {
            // A bullet level's \'b7 is the Symbol font's bullet, not cp1251's middle dot.
            label.push_back(def.format == 23 && c == 0xB7 ? '\x95' : static_cast<char>(c));
        }
    }
    if (label.empty())
        return label; // a level without a number shows nothing, not even its tab
    if (def.follow == 0)
        label += '\t';
    else if (def.follow == 1)
        label += ' ';
    return label;
}

} // namespace rivavez::rtf
