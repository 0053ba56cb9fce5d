#include "russian_errors.h"

#include "engine/cp1251.h"

#include <array>

namespace rivavez::dictionary::russian {

namespace {

// Letters confused by ear or by habit, with the cost of one confusion. The tables are
// written in UTF-8 for the reader and converted once.
struct Confusion {
    const char *pair; // two letters, UTF-8
    int cost;
};
constexpr Confusion kConfusions[] = {
    {"её", 10},                                                  // ё written as е
    {"ао", 30}, {"еи", 35}, {"яе", 45}, {"яи", 50}, {"иы", 50},  // unstressed vowels
    {"еэ", 40}, {"юу", 50}, {"йи", 50}, {"яа", 50}, {"ьъ", 40},
    {"сз", 50}, {"дт", 50}, {"бп", 50}, {"вф", 50}, {"гк", 50},  // voiced and voiceless pairs
    {"жш", 50}, {"щш", 50}, {"цс", 60}, {"чщ", 60}, {"гх", 70},
};

// Two letters heard as one: the two letters, the one letter, the cost.
struct MergeRule {
    const char *letters; // three letters, UTF-8
    int cost;
};
constexpr MergeRule kMerges[] = {
    {"счщ", 40}, {"зчщ", 50}, {"шчщ", 50}, {"жчщ", 50}, // счастье, извозчик, мужчина
    {"тсц", 50}, {"дсц", 50}, {"тцц", 50},              // детский, отца
    {"тчч", 50}, {"дчч", 50},                           // лётчик, молодчина
    {"сшш", 50}, {"зшш", 50}, {"сжж", 50}, {"зжж", 50}, // расшить, без жалости
    {"стс", 60}, {"здз", 60}, {"рдр", 70}, {"лнн", 70}, // честный, поздно, сердце, солнце
};

// The Russian keyboard, three rows of letters; each row is shifted by part of a key to the
// right of the one above, so a key touches two keys of each neighbouring row.
constexpr const char *kRows[] = {"йцукенгшщзхъ", "фывапролджэ", "ячсмитьбю"};
// The same keys in the Latin layout, lower and upper case.
constexpr const char *kLatinRows[] = {"qwertyuiop[]", "asdfghjkl;'", "zxcvbnm,."};
constexpr const char *kLatinShiftRows[] = {"QWERTYUIOP{}", "ASDFGHJKL:\"", "ZXCVBNM<>"};
constexpr int kKeyboardNeighbourCost = 70;
constexpr int kSoftSignCost = 40;   // ь and ъ, left out or added (-тся/-ться)
constexpr int kDoubledCost = 35;    // a doubled letter typed once, or a single one twice
constexpr int kTranspositionCost = 70;
constexpr int kExtraNeighbourCost = 70; // a key pressed with its neighbour

struct Tables : CostTables {
    std::array<std::array<bool, 256>, 256> neighbours{};
    std::array<unsigned char, 128> layout{}; // Latin key -> Cyrillic letter, 0 when none
    unsigned char softSign = 0, hardSign = 0;

    Tables() : CostTables{}
    {
        for (int a = 0; a < 256; ++a)
            for (int b = 0; b < 256; ++b)
                substitution[a][b] = a == b ? 0 : kEdit;
        for (const Confusion &c : kConfusions) {
            const std::string p = cp1251::fromUtf8(c.pair);
            setCost(p[0], p[1], c.cost);
        }
        for (const MergeRule &m : kMerges) {
            const std::string l = cp1251::fromUtf8(m.letters);
            merge[static_cast<unsigned char>(l[0])][static_cast<unsigned char>(l[1])] = {static_cast<uint8_t>(l[2]),
                                                                                        static_cast<uint8_t>(m.cost)};
        }
        std::string rows[3], latin[3], shifted[3];
        for (int r = 0; r < 3; ++r) {
            rows[r] = cp1251::fromUtf8(kRows[r]);
            latin[r] = kLatinRows[r];
            shifted[r] = kLatinShiftRows[r];
        }
        for (int r = 0; r < 3; ++r) {
            const std::string &row = rows[r];
            for (size_t c = 0; c < row.size(); ++c) {
                if (c + 1 < row.size())
                    touch(row[c], row[c + 1]);
                if (r + 1 < 3) {
                    const std::string &below = rows[r + 1];
                    if (c < below.size())
                        touch(row[c], below[c]);
                    if (c > 0 && c - 1 < below.size())
                        touch(row[c], below[c - 1]);
                }
                layout[static_cast<unsigned char>(latin[r][c])] = static_cast<unsigned char>(row[c]);
                layout[static_cast<unsigned char>(shifted[r][c])] = cp1251::toUpper(static_cast<unsigned char>(row[c]));
            }
        }
        const std::string yo = cp1251::fromUtf8("ёЁ");
        layout['`'] = static_cast<unsigned char>(yo[0]);
        layout['~'] = static_cast<unsigned char>(yo[1]);
        layout['-'] = '-'; // hyphenated words keep their hyphen
        const std::string signs = cp1251::fromUtf8("ьъ");
        softSign = static_cast<unsigned char>(signs[0]);
        hardSign = static_cast<unsigned char>(signs[1]);
        signLetter[softSign] = signLetter[hardSign] = 1;
    }
    void setCost(char a, char b, int cost)
    {
        const auto x = static_cast<unsigned char>(a), y = static_cast<unsigned char>(b);
        substitution[x][y] = substitution[y][x] = static_cast<uint8_t>(std::min<int>(substitution[x][y], cost));
    }
    void touch(char a, char b)
    {
        const auto x = static_cast<unsigned char>(a), y = static_cast<unsigned char>(b);
        neighbours[x][y] = neighbours[y][x] = true;
        setCost(a, b, kKeyboardNeighbourCost);
    }
};

const Tables &tables()
{
    static const Tables t;
    return t;
}

} // namespace

const CostTables &costTables() { return tables(); }

int substitutionCost(unsigned char intended, unsigned char typed) { return tables().substitution[intended][typed]; }

int omissionCost(unsigned char letter, unsigned char before)
{
    const Tables &t = tables();
    if (letter == t.softSign || letter == t.hardSign)
        return kSoftSignCost;
    return letter == before ? kDoubledCost : kEdit;
}

int extraLetterCost(unsigned char letter, unsigned char before, unsigned char after)
{
    // The same slips seen from the other side (a letter typed twice, a sign added), and a
    // finger that also caught the key beside the one it meant.
    const int cost = omissionCost(letter, before);
    if (cost == kEdit && (keyboardNeighbours(letter, before) || keyboardNeighbours(letter, after)))
        return kExtraNeighbourCost;
    return cost;
}

int mergeCost(unsigned char first, unsigned char second, unsigned char typed)
{
    const CostTables::Merge m = tables().merge[first][second];
    return m.typed == typed ? m.cost : 0;
}

int transpositionCost() { return kTranspositionCost; }

bool keyboardNeighbours(unsigned char a, unsigned char b) { return tables().neighbours[a][b]; }

std::optional<std::string> fromLatinLayout(std::string_view typed)
{
    const Tables &t = tables();
    std::string out;
    out.reserve(typed.size());
    bool latin = false;
    for (const char ch : typed) {
        const auto c = static_cast<unsigned char>(ch);
        if (c >= 128 || !t.layout[c])
            return std::nullopt;
        latin = latin || ((c | 0x20) >= 'a' && (c | 0x20) <= 'z');
        out += static_cast<char>(t.layout[c]);
    }
    if (!latin)
        return std::nullopt;
    return out;
}

} // namespace rivavez::dictionary::russian
