// The suggester on a small dictionary: which word comes first for each kind of slip, how
// case follows the input, added words, hostile input, and the index file of a folder.
#include "dictionary/dictionary.h"
#include "dictionary/russian_errors.h"
#include "dictionary/suggester.h"
#include "engine/cp1251.h"
#include "tests/common/test_common.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sys/stat.h>

using namespace rivavez;
using rivavez::test::cp;
namespace fs = std::filesystem;

namespace {

// Near neighbours of every target stand beside it, so a case passes only when the
// ranking picks the right one.
const char *kWords = "собака\nсобаки\nтабака\nкабака\nмолоко\nмолока\nмалого\nкорова\nкакова\nКиров\n"
                     "привет\nприват\nпрямо\nизвините\nизвинить\nёлка\nелки\nпримят\nприметы\nжизнь\nжизни\n"
                     "сделать\nделать\nдуб\nдух\nвторник\nснег\nснек\nложка\nлошадь\nщека\nщука\nцапля\n"
                     "юбка\nубка\nзайка\nобъявление\nобъявлении\nэкзамен\nэкзамены\nпрограмма\nпрограммы\n"
                     "рассчитать\nрасчет\nвопрос\nвопросы\nзанимается\nзаниматься\nсчастье\nчастье\nслово\n"
                     "Москва\nмасква\nНАТО\nрука\nмука\nкласс\nкласса\nкасса\nзонтик\nтонкий\nсветлый\n";

// Frequencies as the shipped list writes them (UTF-8, "word count"), with the list's own counts.
const char *kFrequencies = "собака 837415\nсобаки 880863\nтабака 381779\nкабака 49064\nмолоко 859345\n"
                           "молока 1835120\nмалого 1252606\nкорова 315435\nкакова 716739\nпривет 664683\n"
                           "приват 69481\nпрямо 6727211\nрука 1632039\nмука 313205\nщука 84628\nщека 52421\n"
                           "класс 3253822\nкласса 7312892\nкасса 114906\nвопрос 16352394\nвопросы 13971977\n"
                           "сделать 8784537\nделать 6188936\nжизнь 21192273\nжизни 37208766\n";

std::unique_ptr<dictionary::Suggester> fixtureSuggester()
{
    return dictionary::Suggester::fromWords(cp(kWords), kFrequencies);
}

std::string first(const dictionary::Suggester &s, const std::string &typedUtf8)
{
    const auto got = s.suggest(cp(typedUtf8), 5);
    return got.empty() ? "(none)" : cp1251::toUtf8(got[0]);
}

struct Case {
    const char *typed;
    const char *expected;
};

void expectFirst(const dictionary::Suggester &s, std::initializer_list<Case> cases)
{
    for (const Case &c : cases)
        EXPECT_EQ(first(s, c.typed), c.expected) << "typed: " << c.typed;
}

// The typed word with its first letter replaced by one that is neither confusable with it
// nor its neighbour on the keyboard: one plain edit away.
std::string decoyOf(const std::string &typedUtf8)
{
    std::string typed = cp(typedUtf8);
    const std::string avoid = cp("гщжолш");
    typed[0] = avoid.find(typed[0]) == std::string::npos ? cp("ш")[0] : cp("ф")[0];
    return typed;
}

// Each slip must beat a plain edit of a word twice as common: the decoy, which then comes second.
void expectCheaperThanAPlainEdit(std::initializer_list<Case> cases)
{
    for (const Case &c : cases) {
        const std::string decoy = decoyOf(c.typed);
        const std::string words = cp(c.expected) + "\n" + decoy + "\n";
        const std::string freq = std::string(c.expected) + " 1000000\n" + cp1251::toUtf8(decoy) + " 2000000\n";
        const auto got = dictionary::Suggester::fromWords(words, freq)->suggest(cp(c.typed), 5);
        ASSERT_EQ(got.size(), 2u) << "typed: " << c.typed;
        EXPECT_EQ(cp1251::toUtf8(got[0]), c.expected) << "typed: " << c.typed;
    }
}

} // namespace

TEST(Suggester, ConfusableLettersCostLess)
{
    expectCheaperThanAPlainEdit({
        {"сабака", "собака"},           // а/о
        {"малако", "молоко"},           // а/о twice
        {"извените", "извините"},       // е/и
        {"елка", "ёлка"},               // е/ё
        {"примит", "примят"},           // я/и
        {"прямер", "пример"},           // е/я
        {"жызнь", "жизнь"},             // и/ы
        {"зделать", "сделать"},         // с/з
        {"дудка", "дутка"},             // д/т
        {"дуп", "дуб"},                 // б/п at the end
        {"фторник", "вторник"},         // в/ф
        {"снек", "снег"},               // г/к
        {"лошка", "ложка"},             // ж/ш
        {"шука", "щука"},               // щ/ш
        {"сапля", "цапля"},             // ц/с
        {"брошура", "брошюра"},         // ю/у
        {"заика", "зайка"},             // й/и
        {"обьявление", "объявление"},   // ь/ъ
        {"екзамен", "экзамен"},         // е/э
        {"програма", "программа"},      // a doubled letter typed once
        {"рассчиттать", "рассчитать"},  // a single letter typed twice
        {"занимаеться", "занимается"},  // -тся/-ться
        {"занимаетса", "занимается"},   // the sign left out the other way
        {"щастье", "счастье"},          // сч/щ
        {"лесница", "лестница"},        // a silent т
    });
}

TEST(Suggester, KeyboardSlipsAndWrongLayout)
{
    expectCheaperThanAPlainEdit({
        {"собвка", "собака"},  // в touches а
        {"сбоака", "собака"},  // two keys swapped
        {"вопромс", "вопрос"}, // a neighbouring key pressed as well
    });
    const auto s = fixtureSuggester();
    expectFirst(*s, {
                        {"ghbdtn", "привет"}, // typed with the Latin layout on
                        {"Ghbdtn", "Привет"},
                        {"GHBDTN", "ПРИВЕТ"},
                        {"cdtnksq", "светлый"},
                    });
    EXPECT_EQ(dictionary::russian::fromLatinLayout("ghbdtn"), cp("привет"));
    EXPECT_EQ(dictionary::russian::fromLatinLayout("xnj-nj"), cp("что-то"));
    EXPECT_EQ(dictionary::russian::fromLatinLayout(cp("привет")), std::nullopt) << "nothing Latin to map";
    EXPECT_EQ(dictionary::russian::fromLatinLayout("abc\x01"), std::nullopt) << "a character with no key";
}

TEST(Suggester, FrequencyDecidesBetweenEqualDistances)
{
    const auto s = fixtureSuggester();
    expectFirst(*s, {{"бука", "рука"}, {"клаас", "класс"}});
    const auto swapped = dictionary::Suggester::fromWords(cp("рука\nмука\n"), "мука 1632039\nрука 313205\n");
    EXPECT_EQ(first(*swapped, "бука"), "мука");
}

TEST(Suggester, CaseFollowsTheInput)
{
    const auto s = fixtureSuggester();
    expectFirst(*s, {
                        {"карова", "корова"},
                        {"Карова", "Корова"},
                        {"КАРОВА", "КОРОВА"},
                        {"моссква", "Москва"}, // the dictionary's capital stays
                        {"МОССКВА", "МОСКВА"},
                        {"нато", "НАТО"},
                    });
}

TEST(Suggester, AddedWordsAreCandidates)
{
    const auto s = fixtureSuggester();
    EXPECT_FALSE(s->contains(cp("ривавез")));
    s->addWord(cp("Ривавез"));
    EXPECT_TRUE(s->contains(cp("РИВАВЕЗ")));
    expectFirst(*s, {{"ривавес", "Ривавез"}, {"РИВОВЕЗ", "РИВАВЕЗ"}});
}

TEST(Suggester, NoCandidateAndHostileInput)
{
    const auto s = fixtureSuggester();
    std::string binary;
    for (int i = 0; i < 32; ++i)
        binary += static_cast<char>(i * 37 % 256);
    const std::string cases[] = {
        "",                        // nothing typed
        cp("ъъъъъъъъъъ"),          // nothing near
        std::string(4096, '\xE0'), // a 4 KB "word"
        cp("собака") + std::string(4090, 'x'),
        binary,                    // control characters and bytes of every kind
        std::string("\0\0\0", 3),
    };
    for (const std::string &w : cases)
        EXPECT_TRUE(s->suggest(w, 5).empty()) << "input of " << w.size() << " bytes";
    EXPECT_TRUE(s->suggest(cp("сабака"), 0).empty());
    EXPECT_LE(s->suggest(cp("сабака"), 2).size(), 2u);
    const auto empty = dictionary::Suggester::fromWords("");
    EXPECT_TRUE(empty->suggest(cp("сабака"), 5).empty());
}

TEST(Suggester, IndexFileFollowsTheWordFiles)
{
    char tmpl[] = "/tmp/rivavez-suggest-XXXXXX";
    const std::string dir = std::string(::mkdtemp(tmpl)) + "/";
    for (const char *w : {"собака", "корова", "молоко"})
        dictionary::AddWord(dir, cp(w));
    const std::string freq = dir + "../" + fs::path(dir).parent_path().filename().string() + ".freq";
    std::ofstream(freq) << "собака 100\n";

    EXPECT_EQ(first(*dictionary::Suggester::open(dir, freq), "сабака"), "собака");
    ASSERT_TRUE(fs::exists(dictionary::Suggester::indexPath(dir)));
    EXPECT_FALSE(dictionary::Suggester::updateIndex(dir, freq)) << "up to date";

    // A word added to the word files after the index was written is found at the next open.
    dictionary::AddWord(dir, cp("Ривавез"));
    EXPECT_EQ(first(*dictionary::Suggester::open(dir, freq), "ривавес"), "Ривавез");

    // A damaged index is rebuilt, never trusted.
    for (const std::string &junk : {std::string("RVZSUG01garbage"), std::string(100, '\xFF'), std::string()}) {
        std::ofstream(dictionary::Suggester::indexPath(dir), std::ios::binary | std::ios::trunc) << junk;
        EXPECT_EQ(first(*dictionary::Suggester::open(dir, freq), "карова"), "корова");
    }
    fs::remove_all(dir);
    fs::remove(freq);
}

// The suggester reads a word file as the dictionary does (its content ends at a NUL byte):
// it suggests only words the dictionary accepts.
TEST(Suggester, ReadsTheWordFilesAsTheDictionaryDoes)
{
    char tmpl[] = "/tmp/rivavez-suggest-XXXXXX";
    const std::string dir = std::string(::mkdtemp(tmpl)) + "/";
    std::ofstream(dir + "ко.txt", std::ios::binary) << cp("корова\r\n") + std::string(1, '\0') + cp("коробка\r\n");
    const auto s = dictionary::Suggester::open(dir, "");
    const auto got = s->suggest(cp("коробка"), 5);
    EXPECT_FALSE(got.empty());
    for (const std::string &w : got)
        EXPECT_TRUE(dictionary::LookupWord(dir, w).accepted) << "suggested: " << cp1251::toUtf8(w);
    fs::remove_all(dir);
}

// The two word folders of an installed program: the shared folder is read and never written,
// its rebuilt index goes to the user's cache, and the user's own words are candidates.
TEST(Suggester, InstalledLayoutKeepsTheSharedFolderAndOffersTheUsersWords)
{
    char tmpl[] = "/tmp/rivavez-layout-XXXXXX";
    const std::string root = std::string(::mkdtemp(tmpl)) + "/";
    const std::string shipped = root + "share/dic/", user = root + "user/dic/", cache = root + "cache/rivavez/";
    fs::create_directories(shipped);
    for (const char *w : {"собака", "корова", "молоко"})
        dictionary::AddWord(shipped, cp(w));
    const dictionary::WordFolders folders{shipped, user};
    // An index written again is a new file (written aside, then renamed): a new inode.
    auto inode = [](const std::string &path) {
        struct stat st {};
        return ::stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
    };

    // No user folder yet, no index: built from the words, kept in the cache only.
    EXPECT_EQ(first(*dictionary::Suggester::open(folders, "", cache), "сабака"), "собака");
    EXPECT_FALSE(fs::exists(dictionary::Suggester::indexPath(shipped))) << "the shared folder is never written";
    const std::string cached = dictionary::Suggester::cachedIndexPath(cache, shipped);
    ASSERT_TRUE(fs::exists(cached));
    const uintmax_t built = inode(cached);

    // The user's words are candidates, and adding them rebuilds nothing.
    fs::create_directories(user);
    dictionary::AddWord(user, cp("Ривавез"));
    {
        const auto s = dictionary::Suggester::open(folders, "", cache);
        EXPECT_EQ(first(*s, "ривавес"), "Ривавез");
        EXPECT_EQ(first(*s, "карова"), "корова");
        EXPECT_TRUE(s->contains(cp("ривавез")));
    }
    EXPECT_EQ(inode(cached), built) << "the cached index was read, not written again";

    // A changed shared folder is noticed; the rebuilt index again goes to the cache.
    dictionary::AddWord(shipped, cp("лошадь"));
    EXPECT_EQ(first(*dictionary::Suggester::open(folders, "", cache), "лашадь"), "лошадь");
    EXPECT_NE(inode(cached), built);
    EXPECT_FALSE(fs::exists(dictionary::Suggester::indexPath(shipped)));

    // A cache that cannot be made costs a rebuild at each open, never a failure.
    std::ofstream(root + "file") << "x";
    EXPECT_EQ(first(*dictionary::Suggester::open(folders, "", root + "file/rivavez/"), "ривавес"), "Ривавез");

    // The portable layout keeps its index beside its words and leaves the cache alone.
    const std::string portable = root + "portable/dic/", otherCache = root + "cache2/";
    fs::create_directories(portable);
    dictionary::AddWord(portable, cp("собака"));
    EXPECT_EQ(first(*dictionary::Suggester::open(dictionary::WordFolders{portable, {}}, "", otherCache), "сабака"),
              "собака");
    EXPECT_TRUE(fs::exists(dictionary::Suggester::indexPath(portable)));
    EXPECT_FALSE(fs::exists(otherCache));
    fs::remove_all(root);
}
