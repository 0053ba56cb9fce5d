/*
 * Exercises the word folder, where each word lives in a text file named after its first two
 * characters, lowercased, and LookupWord, AddWord and WordFileCache all go through that naming.
 * Look-ups match whole lines only, and a one-letter word with no file is accepted. A prefix that
 * cannot be a file name gives no file at all. AddWord rewrites the chosen file with CR LF endings
 * and keeps the word's own case, reusing a file already spelled in another case or encoding.
 * WordFileCache keeps what it read until invalidate or, with KeepFiles, until the file changes on
 * disk; judgeMany judges a batch and reads each file once.
 */
#include "test_util.h"

#include "dictionary/dictionary.h"
#include "engine/errors.h"
#include "engine/file_io.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

using namespace rivavez;
using namespace rivavez::test;
namespace fs = std::filesystem;
namespace dic = rivavez::dictionary;

namespace {

class DictionaryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        char tmpl[] = "/tmp/rivavez-dic-XXXXXX";
        root_ = ::mkdtemp(tmpl);
        // The trailing slash lets write and read append a bare file name directly.
        folder_ = root_ + "/dic/";
        fs::create_directory(folder_);
    }
    void TearDown() override
    {
        // The error-code overloads keep cleanup from throwing, and owner access goes back to the
        // folder before removal.
        std::error_code ec;
        fs::permissions(folder_, fs::perms::owner_all, ec);
        fs::remove_all(root_, ec);
    }
    void write(const std::string &utf8Name, const std::string &bytes)
    {
        std::ofstream(folder_ + utf8Name, std::ios::binary) << bytes;
    }
    std::string read(const std::string &utf8Name) { return readWholeFile(folder_ + utf8Name); }

    std::string root_, folder_;
};

} // namespace

TEST_F(DictionaryTest, FileNames)
{
    EXPECT_EQ(dic::wordFileName(cp("Москва")), "мо.txt");
    EXPECT_EQ(dic::wordFileName(cp("я")), "я.txt");
    // An empty word still maps to a name, ".txt", which AddWord later writes.
    EXPECT_EQ(dic::wordFileName(""), ".txt");
    EXPECT_EQ(dic::wordFileName("1990"), "19.txt");
    EXPECT_EQ(dic::wordFileName(cp("'слово")), "'с.txt");
    EXPECT_EQ(dic::wordFileName("a|b"), "") << "no file can hold that prefix";
    EXPECT_EQ(dic::wordFileName("a/b"), "");
    EXPECT_EQ(dic::wordFileName("\x01x"), "");
}

TEST_F(DictionaryTest, LookUp)
{
    // мо.txt mixes CR LF and LF endings and its last line has none, yet "мост" is still found.
    write("мо.txt", cp("москва\r\nмолоко\nмост"));
    write("я.txt", cp("\r\n"));
    const struct {
        const char *word;
        bool accepted;
        // readFile tells whether a word file was consulted: "кот" has none, and "a|b" cannot have
        // one.
        bool readFile;
    } cases[] = {
        {"москва", true, true},  {"мост", true, true},   {"мос", false, true}, // whole entries only
        {"кот", false, false},   {"я", false, true},     // a one-letter word with a file is judged by it
        {"ы", true, false},      {"-", true, false},     {"a|b", false, false},
    };
    for (const auto &c : cases) {
        const dic::Verdict v = dic::LookupWord(folder_, cp(c.word));
        EXPECT_EQ(v.accepted, c.accepted) << c.word;
        EXPECT_EQ(v.readFile, c.readFile) << c.word;
    }
}

TEST_F(DictionaryTest, AddingWords)
{
    write("мо.txt", cp("москва\r\n"));
    // An entry present in another case counts as present, and its file is not rewritten.
    EXPECT_EQ(utf(dic::AddWord(folder_, cp("Москва"))), "слов Москва есть в базе");
    EXPECT_EQ(read("мо.txt"), cp("москва\r\n")) << "left untouched";

    EXPECT_EQ(utf(dic::AddWord(folder_, cp("Кот"))), "слов Кот добавлено");
    // A new file holds the word in the case it was given.
    EXPECT_EQ(read("ко.txt"), cp("Кот\r\n"));
    EXPECT_TRUE(dic::LookupWord(folder_, cp("кот")).accepted) << "found again through the folded name";

    EXPECT_EQ(utf(dic::AddWord(folder_, "")), "слов  добавлено");
    EXPECT_EQ(read(".txt"), "\r\n");

    write("ab.txt", "abc\nabd");
    dic::AddWord(folder_, "abe");
    EXPECT_EQ(read("ab.txt"), "abc\r\nabd\r\nabe\r\n") << "written back with CR LF everywhere";

    write("xy.txt", "xy1\r\n\r\n");
    dic::AddWord(folder_, "xy2");
    EXPECT_EQ(read("xy.txt"), "xy1\r\n\r\nxy2\r\n") << "an empty last line is an entry";

    dic::AddWord(folder_, "tr ");
    EXPECT_FALSE(dic::LookupWord(folder_, "tr").accepted) << "the trailing space stays part of the entry";
}

TEST_F(DictionaryTest, ExistingFileInAnotherCase)
{
    write("Мо.txt", cp("Москва\r\n"));
    EXPECT_TRUE(dic::LookupWord(folder_, cp("москва")).accepted);
    dic::AddWord(folder_, cp("мост"));
    // The existing "Мо.txt" serves adding as well, so no second file in the other case appears.
    EXPECT_EQ(read("Мо.txt"), cp("Москва\r\nмост\r\n"));
    EXPECT_FALSE(fs::exists(folder_ + "мо.txt"));
}

TEST_F(DictionaryTest, Failures)
{
    const std::string missing = root_ + "/none/";
    EXPECT_FALSE(dic::LookupWord(missing, cp("кот")).accepted);
    // With the folder missing, the one-letter word is still accepted and "кот" rejected; only
    // AddWord throws.
    EXPECT_TRUE(dic::LookupWord(missing, cp("я")).accepted);
    EXPECT_THROW(dic::AddWord(missing, cp("кот")), FileError);
    try {
        dic::AddWord(folder_, "a|b");
        FAIL();
    } catch (const FileError &e) {
        // rfind from position 0 tests that the message starts with the prefix.
        EXPECT_EQ(std::string(e.what()).rfind("Cannot create file \"", 0), 0u) << e.what();
    }

    // Skipped as root, for whom a file without permissions stays readable.
    if (::geteuid() != 0) {
        write("zz.txt", "zz\r\n");
        fs::permissions(folder_ + "zz.txt", fs::perms::none);
        EXPECT_THROW(dic::LookupWord(folder_, "zzz"), FileError);
    }
    // A file with a NUL byte ends its content there.
    write("nu.txt", std::string("nul\r\nnu\0ll\r\nnux\r\n", 16));
    EXPECT_TRUE(dic::LookupWord(folder_, "nul").accepted);
    EXPECT_FALSE(dic::LookupWord(folder_, "nux").accepted);
}

TEST_F(DictionaryTest, CacheReadsEachFileOnce)
{
    write("до.txt", cp("дом\r\nдома\r\n"));
    dic::WordFileCache cache(folder_);
    EXPECT_TRUE(cache.lookup(cp("дом")).accepted);
    // With the file deleted after the first look-up, later answers can only come from what the
    // cache kept.
    fs::remove(folder_ + "до.txt");
    EXPECT_TRUE(cache.lookup(cp("дома")).accepted) << "answered from what was read";
    // invalidate takes a word and drops its file's content, so "дома", from the same file, is
    // looked for again and now missing.
    cache.invalidate(cp("дом"));
    EXPECT_FALSE(cache.lookup(cp("дома")).accepted);
}

TEST_F(DictionaryTest, JudgingManyAgreesWithSingleLookUps)
{
    write("мо.txt", cp("Москва\nмолоко\r\n\r\nмост"));
    write("Ко.txt", cp("Кот\r\n"));
    write("я.txt", "x\r\n");
    const std::vector<std::string> words = {cp("москва"), cp("мост"), cp("мос"), cp("кот"), cp("кошка"), cp("я"),
                                            cp("ы"), "a|b", "zz", cp("молоко"), ""};
    dic::WordFileCache cache(folder_);
    std::vector<char> accepted;
    int reads = 0;
    cache.judgeMany(words, accepted, [&] { ++reads; });
    ASSERT_EQ(accepted.size(), words.size());
    for (size_t i = 0; i < words.size(); ++i)
        EXPECT_EQ(static_cast<bool>(accepted[i]), dic::LookupWord(folder_, words[i]).accepted) << utf(words[i]);
    // Only existing files count: мо.txt serves four words and Ко.txt two, while "ы", "a|b", "zz"
    // and "" cause no read.
    EXPECT_EQ(reads, 3) << "each word file read once";
}

TEST_F(DictionaryTest, KeptFilesFollowChangesOnDisk)
{
    write("ко.txt", cp("кот\r\n"));
    dic::WordFileCache cache(folder_, dic::WordFileCache::KeepFiles);
    std::vector<char> accepted;
    int reads = 0;
    const std::vector<std::string> words = {cp("кот"), cp("конь"), cp("дом")};
    cache.judgeMany(words, accepted, [&] { ++reads; });
    // до.txt does not exist yet, so "дом" is rejected and only ко.txt is read.
    EXPECT_EQ(accepted, (std::vector<char>{1, 0, 0}));
    cache.judgeMany(words, accepted, [&] { ++reads; });
    EXPECT_EQ(reads, 1) << "the kept file is not read again";
    // Another program changes the files between passes.
    write("ко.txt", cp("кот\r\nконь\r\n"));
    write("до.txt", cp("дом\r\n"));
    // Moving the time forward makes the rewrite differ from the kept file's time even within the
    // clock's resolution.
    std::filesystem::last_write_time(folder_ + "ко.txt", std::filesystem::file_time_type::clock::now() + std::chrono::seconds(5));
    cache.judgeMany(words, accepted, nullptr);
    // The third pass picks up both the changed ко.txt and the newly created до.txt.
    EXPECT_EQ(accepted, (std::vector<char>{1, 1, 1}));
}

TEST_F(DictionaryTest, FileNamedInCp1251IsFound)
{
    // A folder copied from a system that spells file names in cp1251: "Мо.txt" as cp1251 bytes.
    write(cp("Мо") + ".txt", cp("москва\r\n"));
    EXPECT_TRUE(dic::LookupWord(folder_, cp("москва")).accepted);
    dic::WordFileCache cache(folder_);
    std::vector<char> accepted;
    // Batch judging and adding reach the same file as the single look-up.
    cache.judgeMany({cp("москва")}, accepted, nullptr);
    EXPECT_EQ(accepted, std::vector<char>{1});
    EXPECT_EQ(utf(dic::AddWord(folder_, cp("мост"))), "слов мост добавлено");
    EXPECT_EQ(read(cp("Мо") + ".txt"), cp("москва\r\nмост\r\n")) << "added to that same file";
}
