// An ordered list of cp1251 strings with the case-blind index-of, an optional sorted
// mode that drops duplicates, and loading/saving with CR, LF or CR LF line ends.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace rivavez {

class StringList {
public:
    StringList() = default;

    int count() const { return static_cast<int>(items_.size()); }
    bool empty() const { return items_.empty(); }
    const std::string &operator[](int i) const { return items_[static_cast<size_t>(i)]; }
    const std::vector<std::string> &items() const { return items_; }

    // Appends (or, in sorted mode, inserts at its place; an entry equal to one held,
    // letter case ignored, is dropped). Returns the index, or -1 when dropped.
    int add(std::string s);
    void insert(int index, std::string s);
    void remove(int index);
    void clear() { items_.clear(); }

    // First entry equal to `s` with letter case ignored, -1 when none.
    int indexOf(std::string_view s) const;

    // Sorted mode ignoring duplicates; switching it on sorts what the list holds.
    void setSortedUnique(bool on);
    bool sortedUnique() const { return sorted_; }

    // Splits at CR, LF or CR LF; a break at the very end adds no entry; a NUL byte ends the content.
    void setText(std::string_view bytes);
    // Every entry followed by CR LF.
    std::string text() const;

    // Throws FileError with "Cannot open file ..." / "Cannot create file ...".
    void loadFromFile(const std::string &path);
    void saveToFile(const std::string &path) const;

private:
    std::vector<std::string> items_;
    bool sorted_ = false;
};

} // namespace rivavez
