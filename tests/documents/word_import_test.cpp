// The Word-document test, the converter and the import into the panes. Stand-in converter
// scripts show what the program asks of the converter and how it treats each kind of
// failure; the real LibreOffice (installed in CI) shows that the text arrives as
// LibreOffice itself reads it.
#include "support.h"

#include "documents/open_document.h"
#include "documents/word_import.h"

#include "engine/cp1251.h"
#include "engine/formats.h"
#include "engine/text_pane.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <sys/stat.h>

namespace rivavez::documents {
namespace {

using namespace std::string_literals;

using test::cp;
using test::fixture;
using test::linesOf;
using test::readFile;
using test::split;
using test::TempDir;

// Options for a converter run for each document: `program` is the executable, `tempFolder` holds
// the profile, the copy and the output, and the time limit is 30 s unless given.
ConverterOptions converter(const std::string &program, const std::string &tempFolder = {},
                           std::chrono::milliseconds limit = std::chrono::seconds(30))
{
    ConverterOptions o;
    o.program = program;
    o.tempFolder = tempFolder;
    o.timeLimit = limit;
    return o;
}

// ---------------------------------------------------------------- the Word-document test

struct PathCase {
    const char *why;
    const char *path;
    bool word;
};

// The whole path is lower-cased and searched for ".doc". A folder such as Old.docs or an inner
// extension therefore makes a .txt count, while Cyrillic letters never match. In the bytes that
// are not UTF-8, only the ASCII ".DoC" decides.
TEST(WordDocumentPath, WholePathLowerCasedContainsDotDoc)
{
    const PathCase cases[] = {
        {"rtf loads directly", "/home/u/a.RTF", false},
        {"text loads directly", "/home/u/a.txt", false},
        {"docx in capitals", "/home/u/a.DOCX", true},
        {"doc in mixed case", "/home/u/A.Doc", true},
        {"folder name counts", "/home/u/Old.docs/a.txt", true},
        {"inner extension counts", "/home/u/a.doc.txt", true},
        {"Cyrillic path, upper-case extension", "/home/u/Документы/отчёт.DOC", true},
        {"Cyrillic letters are not .doc", "/home/u/ДОКУМЕНТ.txt", false},
        {"no dot before doc", "/home/u/adoc/notes.txt", false},
        {"bytes that are not UTF-8", "/home/u/\xCE\xF2\xF7\xB8\xF2.DoC", true},
        {"relative name", "x.dOcX", true},
        {"empty", "", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(isWordDocumentPath(c.path), c.word) << c.why << ": " << c.path;
}

// ---------------------------------------------------------------- content kinds

TEST(DocumentKindTest, SignaturesDecideHowTheConverterReads)
{
    struct Case {
        const char *why;
        std::string bytes;
        DocumentKind kind;
    };
    // The kind comes from the bytes, not the name. A BOM and blanks before <!DOCTYPE still give
    // Html, but a bare "<" does not. An empty file counts as Text. The s suffix keeps strings with
    // a NUL at their full length.
    const Case cases[] = {
        {"DOCX sample", fixture("sample-ru.docx"), DocumentKind::Docx},
        {"DOC sample", fixture("sample-ru.doc"), DocumentKind::Doc},
        {"RTF", "{\\rtf1\\ansi x}", DocumentKind::Rtf},
        {"web page saved as .doc", "\xEF\xBB\xBF \r\n<!DOCTYPE HTML><html><body>x</body></html>", DocumentKind::Html},
        {"web page, lower case", "<html><p>x</p></html>", DocumentKind::Html},
        {"text starting with a tag-like word", "<не тег> текст", DocumentKind::Text},
        {"cp1251 text", cp("Привет"), DocumentKind::Text},
        {"empty file", "", DocumentKind::Text},
        {"ZIP that is no Word document", "PK\x03\x04mimetypeapplication/vnd.oasis"s, DocumentKind::OtherZip},
        {"binary junk", "\x01\x02\x00\x03"s, DocumentKind::Binary},
    };
    for (const auto &c : cases)
        EXPECT_EQ(detectDocumentKind(c.bytes), c.kind) << c.why;
}

// ---------------------------------------------------------------- finding the converter

TEST(ConverterLookup, OptionsThenEnvironmentThenSearch)
{
    TempDir dir;
    const std::string fake = test::writeFakeConverter(dir);
    // The file exists but is not executable, to show that findConverter requires an executable.
    const std::string notExecutable = dir.file("plain-file", "x");

    // A program named in the options decides alone: a missing or non-executable path gives ""
    // instead of an installed converter.
    EXPECT_EQ(findConverter(converter(fake)), fake);
    EXPECT_EQ(findConverter(converter(notExecutable)), "");
    EXPECT_EQ(findConverter(converter(dir.path() + "/missing")), "");
    {
        // With no program in the options, RIVAVEZ_CONVERTER decides, and WordInstalled agrees with
        // findConverter.
        test::ScopedEnv env("RIVAVEZ_CONVERTER", fake.c_str());
        EXPECT_EQ(findConverter(), fake);
        EXPECT_TRUE(WordInstalled());
    }
    {
        // Set but empty: there is no converter, even though LibreOffice may be installed.
        test::ScopedEnv env("RIVAVEZ_CONVERTER", "");
        EXPECT_EQ(findConverter(), "");
        EXPECT_FALSE(WordInstalled());
    }
    {
        // A bare name is looked up in PATH.
        test::ScopedEnv path("PATH", dir.path().c_str());
        // A name without a slash is searched in PATH, here set to dir alone, and the result is the
        // fake's full path.
        test::ScopedEnv env("RIVAVEZ_CONVERTER", "fake-soffice");
        EXPECT_EQ(findConverter(), fake);
    }
}

// ---------------------------------------------------------------- the open route, with a stand-in converter

std::string calls(const TempDir &dir)
{
    std::error_code ec;
    // calls.log exists only once the fake converter has run; an empty string means it never did.
    return std::filesystem::exists(dir.path() + "/calls.log") ? readFile(dir.path() + "/calls.log") : std::string();
}

// The arguments of each converter call.
std::vector<std::vector<std::string>> converterCalls(const TempDir &dir)
{
    // The log is split into groups at "--" lines. It starts with one open group and pops the
    // trailing one, so "a\nb\n--\nc\n--\n" gives {{a,b},{c}} and an empty log gives none.
    std::vector<std::vector<std::string>> result(1);
    for (const auto &line : split(calls(dir), "\n")) {
        if (line == "--")
            result.emplace_back();
        else if (!line.empty())
            result.back().push_back(line);
    }
    result.pop_back();
    return result;
}

TEST(OpenRoute, MatrixOfNamesGoesDirectOrThroughTheConverter)
{
    TempDir dir;
    TempDir scratch;
    const ConverterOptions options = converter(test::writeFakeConverter(dir), scratch.path());
    // Every character is red, so the direct load below can be shown to keep the colour that an
    // import would lose.
    RichText red{cp("красный текст"), {}, {CharAttributes{}}};
    red.attrs.assign(red.text.size(), red.intern(CharAttributes{kRed, {}}));

    struct Case {
        std::string name;
        std::string bytes;
        LoadRoute route;
        std::vector<std::string> lines; // UTF-8
        const char *infilter;            // the converter's input filter, "" for none
    };
    // A ".doc" anywhere in the name sends even a .txt to the converter. The input filter and the
    // copy's name follow the content: UTF-8 and cp1251 text each get their own filter, HTML gets
    // the HTML filter, and DOCX and DOC get none.
    const Case cases[] = {
        {"a.RTF", writeRtf(red, "Times New Roman"), LoadRoute::Direct, {"красный текст"}, ""},
        {"a.txt", cp("Текст в cp1251\r\nвторая"), LoadRoute::Direct, {"Текст в cp1251", "вторая"}, ""},
        {"utf8.txt", "Текст в UTF-8\nвторая\n", LoadRoute::Direct, {"Текст в UTF-8", "вторая"}, ""},
        {"a.DOCX", fixture("sample-ru.docx"), LoadRoute::Converter, {"CONVERTED", "document.docx"}, ""},
        {"A.Doc", fixture("sample-ru.doc"), LoadRoute::Converter, {"CONVERTED", "document.doc"}, ""},
        {"Old.docs/a.txt", "Текст в UTF-8\n", LoadRoute::Converter, {"CONVERTED", "document.txt"},
         "--infilter=Text (encoded):UTF8"},
        {"Old.docs/b.txt", cp("Текст в cp1251"), LoadRoute::Converter, {"CONVERTED", "document.txt"},
         "--infilter=Text (encoded):MS_1251"},
        {"page.doc", "<html><body>x</body></html>", LoadRoute::Converter, {"CONVERTED", "document.html"},
         "--infilter=HTML (StarWriter)"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.file(c.name, c.bytes);
        // Calls build up in one log across cases. The count afterwards must be exactly one higher
        // for the converter route and unchanged for the direct one.
        const size_t callsBefore = converterCalls(dir).size();
        TextPane pane;
        pane.linesAdd(cp("прежний текст"));
        EXPECT_EQ(loadDocument(pane, path, options), c.route);
        // The earlier line is gone, so loadDocument replaces what the pane held.
        EXPECT_EQ(linesOf(pane.text()), c.lines);
        const auto all = converterCalls(dir);
        ASSERT_EQ(all.size(), callsBefore + (c.route == LoadRoute::Converter ? 1 : 0));
        if (c.route == LoadRoute::Direct)
            continue;
        const std::vector<std::string> &args = all.back();
        // For an empty filter the expected count is 0, which also rules out an empty argument.
        EXPECT_EQ(std::count(args.begin(), args.end(), c.infilter), *c.infilter ? 1 : 0);
        for (const char *a : {"--headless", "--norestore", "--nolockcheck", "--convert-to", "rtf", "--outdir"})
            EXPECT_EQ(std::count(args.begin(), args.end(), a), 1) << a;
        ASSERT_FALSE(args.empty());
        // The converter gets a fresh profile under the scratch folder instead of the user's own.
        EXPECT_EQ(args[0].rfind("-env:UserInstallation=file://" + scratch.path() + "/rivavez-convert-", 0), 0u) << args[0];
        // The converter reads a private copy, never the user's path.
        EXPECT_EQ(args.back().rfind(scratch.path() + "/", 0), 0u) << args.back();
        // Profile, copy and output are gone afterwards.
        EXPECT_TRUE(scratch.entries().empty());
    }
    // The direct load keeps the RTF's colours; an import brings text only.
    TextPane direct;
    loadDocument(direct, dir.path() + "/a.RTF", options);
    EXPECT_EQ(direct.document().attributesAt(0).colour, kRed);
}

TEST(ImportWordDocumentTest, AppendsLinesKeepsFlagsAndEmptiesTheBuffer)
{
    TempDir dir;
    const ConverterOptions options = converter(test::writeFakeConverter(dir));
    const std::string path = dir.file("отчёт.docx", fixture("sample-ru.docx"));
    // The import runs once with the pane unmodified and once modified; the flag must stay as it
    // was, and a read-only pane still takes the lines.
    for (const bool modified : {false, true}) {
        TextPane source, buffer;
        source.linesAdd(cp("уже было"));
        source.setModified(modified);
        source.setReadOnly(true);
        const ImportedDocument doc = ImportWordDocument(path, buffer, source, options);
        EXPECT_EQ(linesOf(source.text()), (std::vector<std::string>{"уже было", "CONVERTED", "document.docx"}));
        EXPECT_EQ(source.modified(), modified);
        EXPECT_TRUE(source.readOnly());
        EXPECT_EQ(buffer.text(), "");
        // What the window leaves on the clipboard.
        EXPECT_EQ(doc.rtf, "{\\rtf1 CONVERTED\\par document.docx}");
        EXPECT_EQ(doc.text, "CONVERTED\r\ndocument.docx");
    }
}

TEST(ImportWordDocumentTest, DocumentThatDoesNotFitLeavesTheSourceAlone)
{
    TempDir dir;
    const ConverterOptions options = converter(test::writeFakeConverter(dir));
    const std::string path = dir.file("a.doc", fixture("sample-ru.doc"));
    TextPane source, buffer;
    source.linesAdd("12345");
    source.setTextLimit(source.length() + 10); // room for "CONVERTED\r\n" but not the second line
    // The overflow throws StreamError, not ConversionError. The source keeps only its own line, so
    // a partial append never stays.
    EXPECT_THROW(ImportWordDocument(path, buffer, source, options), StreamError);
    EXPECT_EQ(source.text(), "12345\r\n");
    EXPECT_EQ(buffer.text(), "");
}

// ---------------------------------------------------------------- failures

struct FailureCase {
    const char *why;
    const char *script;   // body of the stand-in converter; empty: no converter at all
    const char *document; // content of the document
    const char *expected; // part of the message
    // True only where the converter must be started; the ZIP, the binary junk and the missing
    // converter fail before that.
    bool converterRuns;
};

TEST(ImportWordDocumentTest, EveryFailureNamesTheFileAndLeavesThePaneUnchanged)
{
    // The second script takes the argument before last, the output folder, and writes a file there
    // that is not RTF.
    const FailureCase cases[] = {
        {"converter says it failed and writes nothing",
         "echo 'Error: source file could not be loaded'\nexit 0\n", "text", "Error: source file could not be loaded", true},
        {"converter writes something that is not RTF",
         "for a in \"$@\"; do prev2=$prev; prev=$a; done; printf 'hello' > \"$prev2/document.rtf\"\n", "text",
         "не является документом RTF", true},
        {"converter crashes", "kill -SEGV $$\n", "text", "остановлен сигналом 11", true},
        {"converter exits with an error code", "exit 3\n", "text", "код завершения 3", true},
        {"a ZIP that is not a Word document", "exit 0\n", "PK\x03\x04 some archive", "не документ Word", false},
        {"binary junk", "exit 0\n", nullptr, "формат файла не распознан", false},
        {"no converter", "", "text", "MS Word не установлен", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.why);
        TempDir dir, scratch;
        // Each script first touches ran, so the file's presence shows whether the converter
        // started. An empty script means the program path does not exist.
        const std::string program = *c.script ? test::writeScript(dir, "conv", std::string("touch '") + dir.path() +
                                                                                  "/ran'\n" + c.script)
                                              : dir.path() + "/no-such-converter";
        const ConverterOptions options = converter(program, scratch.path());
        // A null document stands for binary bytes, and the s suffix keeps the NUL.
        const std::string bytes = c.document ? c.document : "\x00\x01\x02"s;
        // Old.docs makes this .txt a Word path. The name with its space must appear whole in every
        // message.
        const std::string path = dir.file("Old.docs/записка 1.txt", bytes);
        TextPane source, buffer;
        source.linesAdd(cp("прежний текст"));
        try {
            ImportWordDocument(path, buffer, source, options);
            ADD_FAILURE() << "no error";
        } catch (const ConversionError &e) {
            const std::string msg = e.what();
            EXPECT_NE(msg.find(c.expected), std::string::npos) << msg;
            EXPECT_NE(msg.find(path), std::string::npos) << msg;
        }
        EXPECT_EQ(linesOf(source.text()), std::vector<std::string>{"прежний текст"});
        EXPECT_EQ(buffer.text(), "");
        EXPECT_EQ(std::filesystem::exists(dir.path() + "/ran"), c.converterRuns);
        EXPECT_TRUE(scratch.entries().empty());
    }
}

TEST(ImportWordDocumentTest, MissingFileIsTheUsualOpenError)
{
    TempDir dir;
    TextPane source, buffer;
    try {
        // The file does not exist, so FileError comes from opening it and the converter is never
        // called.
        ImportWordDocument(dir.path() + "/нет.doc", buffer, source, converter(test::writeFakeConverter(dir)));
        ADD_FAILURE() << "no error";
    } catch (const FileError &e) {
        EXPECT_EQ(std::string(e.what()), "Cannot open file \"" + dir.path() + "/нет.doc\". No such file or directory");
    }
    EXPECT_EQ(calls(dir), "");
}

TEST(ImportWordDocumentTest, HangingConverterIsKilledWithEverythingItStarted)
{
    TempDir dir, scratch;
    // The script records its own id, starts a background sleep and records that id too. Both must
    // be gone after the 2 s limit, so the kill reaches the child as well.
    const std::string program = test::writeScript(
        dir, "hang", "echo $$ > '" + dir.path() + "/leader'\nsleep 60 &\necho $! > '" + dir.path() + "/child'\nwait\n");
    const ConverterOptions options = converter(program, scratch.path(), std::chrono::seconds(2));
    const std::string path = dir.file("a.docx", fixture("sample-ru.docx"));
    TextPane source, buffer;
    const auto start = std::chrono::steady_clock::now();
    try {
        ImportWordDocument(path, buffer, source, options);
        ADD_FAILURE() << "no error";
    } catch (const ConversionError &e) {
        EXPECT_NE(std::string(e.what()).find("не закончил работу за 2 с"), std::string::npos) << e.what();
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // The run took at least the limit, but far less than the 60 s sleep, so the converter was not
    // waited out.
    EXPECT_GE(seconds, 2.0);
    EXPECT_LT(seconds, 10.0);
    EXPECT_TRUE(test::processEnded(std::stoi(readFile(dir.path() + "/leader"))));
    EXPECT_TRUE(test::processEnded(std::stoi(readFile(dir.path() + "/child"))));
    EXPECT_TRUE(scratch.entries().empty());
    EXPECT_EQ(source.text(), "");
}

TEST(ImportWordDocumentTest, HostileFileNamesReachTheConverterOnlyAsThePrivateCopy)
{
    TempDir dir, scratch;
    const ConverterOptions options = converter(test::writeFakeConverter(dir), scratch.path());
    const std::string names[] = {
        "-x.doc",                            // would read as an option
        "a \"q\" 'b' $(touch pwned) `x`.docx", // quotes and shell syntax
        "new\nline.doc",
        "\xCE\xF2\xF7\xB8\xF2 not UTF-8.doc",
        "  spaces  .DOC",
        "--outdir=.doc",
    };
    // The working folder is dir, so the relative names below open the files just created there.
    test::ScopedCwd cwd(dir.path());
    for (const auto &name : names) {
        SCOPED_TRACE(name);
        dir.file(name, "текст");
        TextPane source, buffer;
        ImportWordDocument(name, buffer, source, options); // relative, as typed
        // Every file holds text, so the copy is document.txt whatever the name's extension.
        EXPECT_EQ(linesOf(source.text()), (std::vector<std::string>{"CONVERTED", "document.txt"}));
    }
    EXPECT_FALSE(std::filesystem::exists(dir.path() + "/pwned"));
    // No argument of any call may contain dir, so the converter saw only copies under the temp
    // folder.
    for (const auto &args : converterCalls(dir))
        for (const auto &a : args)
            EXPECT_EQ(a.find(dir.path()), std::string::npos) << a;
}

// ---------------------------------------------------------------- the real converter

bool haveRealConverter()
{
    // The override is cleared so that only an installed soffice counts.
    test::ScopedEnv env("RIVAVEZ_CONVERTER", nullptr);
    return WordInstalled();
}

#define REQUIRE_LIBREOFFICE()                                                                                          \
    if (!haveRealConverter())                                                                                          \
    GTEST_SKIP() << "LibreOffice (soffice) is not installed"

struct Sample {
    const char *fixture;
    const char *savedAs;
    const char *expected;
};
// Gives gtest the saved name for its messages instead of the struct's raw bytes.
void PrintTo(const Sample &s, std::ostream *os) { *os << s.savedAs; }

class LibreOfficeImport : public ::testing::TestWithParam<Sample> {};

TEST_P(LibreOfficeImport, LinesAreLibreOfficesOwnPlainText)
{
    REQUIRE_LIBREOFFICE();
    test::ScopedEnv env("RIVAVEZ_CONVERTER", nullptr);
    TempDir dir, scratch;
    const std::string path = dir.file(GetParam().savedAs, fixture(GetParam().fixture));
    TextPane source, buffer;
    ConverterOptions options;
    options.tempFolder = scratch.path();
    const ImportedDocument doc = ImportWordDocument(path, buffer, source, options);
    const std::vector<std::string> expected = test::expectedLines(GetParam().expected);
    // Guards against a missing expected file, which would make the comparisons below compare
    // nothing.
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(linesOf(source.text()), expected);
    // The clipboard RTF must really be RTF, and the plain text must hold the same lines as the
    // pane.
    EXPECT_TRUE(looksLikeRtf(doc.rtf));
    EXPECT_EQ(linesOf(doc.text), expected);
    EXPECT_TRUE(scratch.entries().empty());
}

const Sample kSamples[] = {
    {"sample-ru.docx", "a.DOCX", "sample-ru.expected.txt"},
    {"sample-ru.doc", "A.Doc", "sample-ru.expected.txt"},
    {"handbook-ru.docx", "Справочник.docx", "handbook-ru.expected.txt"},
    {"handbook-ru.doc", "Справочник.doc", "handbook-ru.expected.txt"},
};
// The parameter names are built from the fixture: a first letter 's' gives sample_, a final 'x'
// gives docx. This yields names like sample_docx without the Cyrillic saved names.
INSTANTIATE_TEST_SUITE_P(Samples, LibreOfficeImport, ::testing::ValuesIn(kSamples),
                         [](const auto &info) { return std::string(info.param.fixture[0] == 's' ? "sample_" : "handbook_") +
                                                       (std::string(info.param.fixture).back() == 'x' ? "docx" : "doc"); });

TEST(LibreOfficeText, TextFilesInWordFoldersArriveWithTheRightLetters)
{
    REQUIRE_LIBREOFFICE();
    test::ScopedEnv env("RIVAVEZ_CONVERTER", nullptr);
    TempDir dir;
    const std::string utf8 = dir.file("Old.docs/a.txt", "Съешь же ещё этих мягких булок,\nда выпей чаю.\n");
    // A hostile folder and name, and cp1251 content with CR LF.
    const std::string hostile = dir.file("-q \"x\" $(y)\n\xFF.docs/-лист 1.txt", cp("Ёлка «в лесу» — №1\r\nвторая строка\r\n"));
    TextPane source, buffer;
    // No options are passed, so the converter is looked up the default way. Both imports append to
    // the same source.
    ImportWordDocument(utf8, buffer, source);
    ImportWordDocument(hostile, buffer, source);
    EXPECT_EQ(linesOf(source.text()), (std::vector<std::string>{"Съешь же ещё этих мягких булок,", "да выпей чаю.",
                                                                 "Ёлка «в лесу» — №1", "вторая строка"}));
}

TEST(LibreOfficeText, DamagedDocxFailsClearly)
{
    REQUIRE_LIBREOFFICE();
    test::ScopedEnv env("RIVAVEZ_CONVERTER", nullptr);
    TempDir dir;
    // The bytes have a ZIP header and a Word path inside but are not a document, so no RTF is
    // produced.
    const std::string path = dir.file("broken.docx", "PK\x03\x04word/document.xml garbage"s);
    TextPane source, buffer;
    source.linesAdd("keep");
    try {
        ImportWordDocument(path, buffer, source);
        ADD_FAILURE() << "no error";
    } catch (const ConversionError &e) {
        const std::string msg = e.what();
        EXPECT_NE(msg.find(path), std::string::npos) << msg;
        EXPECT_NE(msg.find("конвертер не создал документ RTF"), std::string::npos) << msg;
    }
    EXPECT_EQ(source.text(), "keep\r\n");
}

} // namespace
} // namespace rivavez::documents
