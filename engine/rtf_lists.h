// List numbering of an RTF document: the list table (\listtable), the overrides that
// paragraphs name with \ls, and the running numbers that turn a paragraph's \ls and \ilvl
// into the label a reader of the document sees ("1.", "a)", "2.3.", a bullet).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

namespace rivavez::rtf {

// A number as a list or a note writes it: \levelnfc's formats (0 decimal, 1 and 2 upper and
// lower roman, 3 and 4 upper and lower Latin letters, 22 decimal with a leading zero, 58 and
// 59 Russian letters); other formats read as decimal. cp1251.
std::string formatNumber(int32_t n, int32_t format);

class ListNumbering {
public:
    // Building the tables, in the order the document defines them.
    void beginList();
    void setListId(int32_t id);
    void beginLevel();
    void setLevelFormat(int32_t nfc);
    void setLevelStart(int32_t start);
    void setLevelFollow(int32_t follow);
    void beginLevelText();
    void appendLevelText(unsigned char c); // cp1251; bytes 0 to 8 stand for level numbers
    void beginOverride();
    void setOverrideListId(int32_t id);
    void setOverrideNumber(int32_t ls);

    // The next label of a paragraph in list override `ls` at level `ilvl`, followed by its
    // tab or space; advances the running numbers. Empty when the list is not defined or the
    // level shows no number.
    std::string nextLabel(int32_t ls, int32_t ilvl);

private:
    static constexpr size_t kMaxLevels = 9;
    static constexpr size_t kMaxLists = 4096;
    static constexpr size_t kMaxLevelText = 64;

    struct Level {
        int32_t format = 0;
        int32_t start = 1;
        int32_t follow = 0; // 0 tab, 1 space, 2 nothing
        std::string text;   // \leveltext without its length byte
        int32_t textLength = -1;
    };
    struct List {
        std::vector<Level> levels;
        std::array<int32_t, kMaxLevels> counters{}; // 0: not started
    };

    Level *currentLevel();
    void commitList();

    std::unordered_map<int32_t, List> lists_; // by \listid
    std::unordered_map<int32_t, int32_t> overrides_; // \ls -> \listid
    List building_;
    int32_t buildingId_ = 0;
    bool haveId_ = false;
    bool buildingList_ = false;
    int32_t overrideId_ = 0;
};

} // namespace rivavez::rtf
