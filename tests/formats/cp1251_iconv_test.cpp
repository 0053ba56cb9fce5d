// The cp1251 table against the system's iconv: every byte the code page defines converts to
// the same UTF-8 both ways.
#include "engine/cp1251.h"

#include <gtest/gtest.h>

#include <iconv.h>

#include <string>

namespace rivavez {
namespace {

std::string iconvConvert(const char *from, const char *to, const std::string &in, bool *ok)
{
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        *ok = false;
        return {};
    }
    std::string out(in.size() * 4 + 16, '\0');
    char *src = const_cast<char *>(in.data());
    size_t srcLeft = in.size();
    char *dst = out.data();
    size_t dstLeft = out.size();
    *ok = iconv(cd, &src, &srcLeft, &dst, &dstLeft) != static_cast<size_t>(-1) && srcLeft == 0;
    iconv_close(cd);
    out.resize(out.size() - dstLeft);
    return out;
}

TEST(Cp1251, MatchesIconvForEveryDefinedByte)
{
    for (int b = 1; b < 256; ++b) {
        if (b == 0x98)
            continue; // undefined in cp1251
        const std::string byte(1, static_cast<char>(b));
        bool ok = false;
        const std::string utf8 = iconvConvert("CP1251", "UTF-8", byte, &ok);
        ASSERT_TRUE(ok) << "iconv cannot convert byte " << b;
        EXPECT_EQ(cp1251::toUtf8(byte), utf8) << "byte " << b;
        EXPECT_EQ(cp1251::fromUtf8(utf8), byte) << "byte " << b;
    }
}

TEST(Cp1251, CharactersOutsideTheCodePageBecomeQuestionMarks)
{
    // Greek alpha, a CJK character, an emoji, a lone continuation byte, a truncated sequence.
    EXPECT_EQ(cp1251::fromUtf8("\xCE\xB1|\xE4\xB8\xAD|\xF0\x9F\x98\x80|\x80|\xD0"), "?|?|?|?|?");
}

} // namespace
} // namespace rivavez
