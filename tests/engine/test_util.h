#pragma once

#include "engine/cp1251.h"
#include "engine/text_pane.h"
#include "tests/common/test_common.h"

#include <string>
#include <vector>

namespace rivavez::test {

// Test texts are written in UTF-8 and used as cp1251, as the program holds them.
inline std::string utf(const std::string &cp1251) { return cp1251::toUtf8(cp1251); }

// [start, end) of every maximal run of red characters.
inline std::vector<std::pair<int, int>> redSpans(const TextPane &pane)
{
    std::vector<std::pair<int, int>> spans;
    const RichText &d = pane.document();
    if (d.attrs.empty())
        return spans;
    const int n = static_cast<int>(d.text.size());
    for (int i = 0; i < n;) {
        if (d.table[d.attrs[static_cast<size_t>(i)]].colour != kRed) {
            ++i;
            continue;
        }
        int j = i;
        while (j < n && d.table[d.attrs[static_cast<size_t>(j)]].colour == kRed)
            ++j;
        spans.emplace_back(i, j);
        i = j;
    }
    return spans;
}

inline void setText(TextPane &pane, const std::string &cpText)
{
    pane.clear();
    RichText doc;
    doc.text = cpText;
    pane.replaceDocument(std::move(doc), 0, 0);
}

} // namespace rivavez::test
