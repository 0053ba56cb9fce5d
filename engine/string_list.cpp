/*
 * Implements StringList as a vector of strings with two modes. In plain mode entries are appended
 * or inserted where asked. In sorted mode every entry sits at its place by case-blind cp1251
 * order, and no two entries are equal ignoring case. Loading goes through setText, which splits
 * raw bytes into lines. Saving joins all entries with CR LF through text() and then replaces the
 * file as a whole.
 */
#include "string_list.h"

#include "cp1251.h"
#include "file_io.h"

#include <algorithm>
#include <cstring>

namespace rivavez {

int StringList::add(std::string s)
{
    if (!sorted_) {
        items_.push_back(std::move(s));
        return count() - 1;
    }
    // lower_bound gives the first entry not less than `s`. If that entry compares equal ignoring
    // case, `s` is a duplicate, so it is dropped and -1 is returned.
    auto it = std::lower_bound(items_.begin(), items_.end(), s, [](const std::string &a, const std::string &b) {
        return cp1251::compareNoCase(a, b) < 0;
    });
    if (it != items_.end() && cp1251::compareNoCase(*it, s) == 0)
        return -1;
    it = items_.insert(it, std::move(s));
    return static_cast<int>(it - items_.begin());
}

void StringList::insert(int index, std::string s)
{
    // In sorted mode the index is ignored, because order fixes the position. A duplicate is
    // dropped silently here, since the result of add is discarded.
    if (sorted_) {
        add(std::move(s));
        return;
    }
    index = std::clamp(index, 0, count());
    items_.insert(items_.begin() + index, std::move(s));
}

void StringList::remove(int index)
{
    if (index >= 0 && index < count())
        items_.erase(items_.begin() + index);
}

int StringList::indexOf(std::string_view s) const
{
    for (size_t i = 0; i < items_.size(); ++i)
        if (cp1251::equalNoCase(items_[i], s))
            return static_cast<int>(i);
    return -1;
}

void StringList::setSortedUnique(bool on)
{
    if (on == sorted_)
        return;
    sorted_ = on;
    if (!on)
        return;
    // Stable, so of equal entries the first added stays.
    std::stable_sort(items_.begin(), items_.end(), [](const std::string &a, const std::string &b) {
        return cp1251::compareNoCase(a, b) < 0;
    });
    items_.erase(std::unique(items_.begin(), items_.end(),
                             [](const std::string &a, const std::string &b) { return cp1251::equalNoCase(a, b); }),
                 items_.end());
}

void StringList::setText(std::string_view bytes)
{
    items_.clear();
    // Everything from the first NUL byte onward is discarded before splitting.
    const void *nul = std::memchr(bytes.data(), 0, bytes.size());
    if (nul)
        bytes = bytes.substr(0, static_cast<size_t>(static_cast<const char *>(nul) - bytes.data()));
    size_t i = 0;
    const size_t n = bytes.size();
    while (i < n) {
        size_t j = i;
        while (j < n && bytes[j] != '\r' && bytes[j] != '\n')
            ++j;
        std::string line(bytes.substr(i, j - i));
        if (sorted_)
            add(std::move(line));
        else
            items_.push_back(std::move(line));
        // CR LF is consumed as one break, and a lone CR or a lone LF is one break too. So "a\r\n"
        // gives only "a", while "a\n\nb" gives "a", "", "b".
        if (j < n && bytes[j] == '\r')
            ++j;
        if (j < n && bytes[j] == '\n')
            ++j;
        i = j;
    }
}

std::string StringList::text() const
{
    // Two extra bytes per entry make room for each CR LF.
    size_t total = 0;
    for (const auto &s : items_)
        total += s.size() + 2;
    std::string out;
    out.reserve(total);
    for (const auto &s : items_) {
        out += s;
        out += "\r\n";
    }
    return out;
}

void StringList::loadFromFile(const std::string &path)
{
    setText(readWholeFile(path));
}

void StringList::saveToFile(const std::string &path) const
{
    replaceFileAtomically(path, text());
}

} // namespace rivavez
