// Our RTF as LibreOffice reads it: converted to plain text it gives our text, and converted
// back to RTF (which our reader has been checked on) it keeps the red spans and the faces.
// Each conversion starts LibreOffice (a second or two); skipped where it is not installed.
#include "support.h"

#include "engine/cp1251.h"
#include "engine/formats.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace rivavez {
namespace {

namespace fs = std::filesystem;
using test::cp;

std::string findSoffice()
{
    const char *path = std::getenv("PATH");
    if (!path)
        return {};
    for (const std::string &dir : test::split(path, ":")) {
        const fs::path candidate = fs::path(dir.empty() ? "." : dir) / "soffice";
        if (access(candidate.c_str(), X_OK) == 0)
            return candidate.string();
    }
    return {};
}

// A private folder for one conversion: LibreOffice's profile, the input and the output.
class ScratchFolder {
public:
    ScratchFolder()
    {
        std::string tmpl = (fs::temp_directory_path() / "rivavez-formats-XXXXXX").string();
        if (!mkdtemp(tmpl.data()))
            throw std::runtime_error("mkdtemp failed");
        path_ = tmpl;
    }
    ~ScratchFolder()
    {
        std::error_code ec;
        fs::remove_all(path_, ec);
    }
    const fs::path &path() const { return path_; }

private:
    fs::path path_;
};

// Runs the converter in a process group of its own, so that on a time-out the group (the
// soffice script and the soffice.bin it starts) can be ended together.
bool runConverter(const std::vector<std::string> &args, std::chrono::seconds limit)
{
    const pid_t pid = fork();
    if (pid < 0)
        return false;
    if (pid == 0) {
        setpgid(0, 0);
        const int devnull = open("/dev/null", O_RDWR);
        dup2(devnull, STDIN_FILENO);
        dup2(devnull, STDOUT_FILENO);
        dup2(devnull, STDERR_FILENO);
        std::vector<char *> argv;
        for (const std::string &a : args)
            argv.push_back(const_cast<char *>(a.c_str()));
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    setpgid(pid, pid);
    const auto deadline = std::chrono::steady_clock::now() + limit;
    int status = 0;
    for (;;) {
        const pid_t r = waitpid(pid, &status, WNOHANG);
        if (r == pid)
            return WIFEXITED(status) && WEXITSTATUS(status) == 0;
        if (r < 0)
            return false;
        if (std::chrono::steady_clock::now() > deadline) {
            kill(-pid, SIGKILL);
            waitpid(pid, &status, 0);
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

// Converts `rtf` with LibreOffice to `filter` and returns the output file's bytes.
std::string convert(const std::string &soffice, const std::string &rtf, const std::string &filter,
                    const std::string &extension)
{
    ScratchFolder scratch;
    const fs::path input = scratch.path() / "doc.rtf";
    const fs::path out = scratch.path() / "out";
    std::ofstream(input, std::ios::binary) << rtf;
    const bool ok = runConverter({soffice, "-env:UserInstallation=file://" + (scratch.path() / "profile").string(),
                                  "--headless", "--norestore", "--nolockcheck", "--convert-to", filter, "--outdir",
                                  out.string(), input.string()},
                                 std::chrono::seconds(120));
    EXPECT_TRUE(ok) << "soffice failed";
    const fs::path result = out / ("doc." + extension);
    if (!fs::exists(result)) {
        ADD_FAILURE() << "soffice wrote no " << result;
        return {};
    }
    return test::readFile(result.string());
}

// Text, colours and faces that LibreOffice must read as we meant them. Byte 0x98 is left
// out: cp1251 leaves it undefined and LibreOffice reads it as a private-use character.
RichText sampleDocument()
{
    RichText doc;
    auto add = [&](const std::string &text, int32_t colour = kNoColour, const std::string &face = {}) {
        const uint8_t a = doc.intern(CharAttributes{colour, face});
        doc.text += text;
        doc.attrs.insert(doc.attrs.end(), text.size(), a);
    };
    std::string high;
    for (int b = 0x80; b < 0x100; ++b)
        if (b != 0x98)
            high += static_cast<char>(b);
    add(cp("Первый абзац: "));
    add(cp("ошибкаа"), kRed);
    add(cp(" и {скобки} \\ обратная черта;\tтабуляция.\r\n"));
    add(high + "\r\n");
    add("\r\n");
    add(cp("моноширинный"), kNoColour, "Courier New");
    add(" ");
    add(cp("красный рубленый"), kRed, "Arial");
    add(cp("\r\nпоследний абзац\r\n"));
    return doc;
}

TEST(RtfLibreOffice, ReadsOurTextExactly)
{
    const std::string soffice = findSoffice();
    if (soffice.empty())
        GTEST_SKIP() << "soffice is not installed";
    const RichText doc = sampleDocument();
    std::string utf8 = convert(soffice, writeRtf(doc, "Times New Roman"), "txt:Text (encoded):UTF8", "txt");
    ASSERT_EQ(utf8.substr(0, 3), "\xEF\xBB\xBF");
    utf8.erase(0, 3);
    // LibreOffice ends every paragraph with LF; our text has CR LF between paragraphs.
    std::string expected = cp1251::toUtf8(doc.text);
    std::string lf;
    for (size_t i = 0; i < expected.size(); ++i)
        if (!(expected[i] == '\r' && i + 1 < expected.size() && expected[i + 1] == '\n'))
            lf += expected[i];
    lf += '\n';
    EXPECT_EQ(utf8, lf);
}

TEST(RtfLibreOffice, KeepsOurColoursAndFaces)
{
    const std::string soffice = findSoffice();
    if (soffice.empty())
        GTEST_SKIP() << "soffice is not installed";
    const RichText doc = sampleDocument();
    const std::string rtf = convert(soffice, writeRtf(doc, "Times New Roman"), "rtf", "rtf");
    const std::optional<RichText> back = readRtf(rtf);
    ASSERT_TRUE(back.has_value());
    ASSERT_EQ(back->text, doc.text);
    for (size_t i = 0; i < doc.text.size(); ++i) {
        const CharAttributes &want = doc.attributesAt(i);
        const CharAttributes &got = back->attributesAt(i);
        if (doc.text[i] == '\r' || doc.text[i] == '\n')
            continue; // LibreOffice keeps no formatting of its own for paragraph ends
        EXPECT_EQ(got.colour, want.colour) << "at " << i;
        // LibreOffice may name the default face explicitly.
        if (want.face.empty())
            EXPECT_TRUE(got.face.empty() || got.face == "Times New Roman") << "at " << i << ": " << got.face;
        else
            EXPECT_EQ(got.face, want.face) << "at " << i;
    }
}

// Headers, footers, notes and text boxes we write back are LibreOffice's too: converted by it
// to RTF and read again they give the same paragraphs with the same origins.
TEST(RtfLibreOffice, ReadsOurHeadersFootersNotesAndTextBoxes)
{
    const std::string soffice = findSoffice();
    if (soffice.empty())
        GTEST_SKIP() << "soffice is not installed";
    const std::optional<RichText> doc = readRtf(test::fixture("notes-ru.from-docx.rtf"));
    ASSERT_TRUE(doc.has_value());
    const std::optional<RichText> back = readRtf(convert(soffice, writeRtf(*doc, "Times New Roman"), "rtf", "rtf"));
    ASSERT_TRUE(back.has_value());
    ASSERT_EQ(cp1251::toUtf8(back->text), cp1251::toUtf8(doc->text));
    for (size_t i = 0; i < doc->text.size(); ++i) {
        if (i == 0 || doc->text[i - 1] == '\n') {
            EXPECT_EQ(back->attributesAt(i).origin, doc->attributesAt(i).origin) << "paragraph at " << i;
        }
    }
}

} // namespace
} // namespace rivavez
