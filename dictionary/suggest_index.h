// The suggester's letter tree and its index file (internal to the suggester).
#pragma once

#include "suggester.h"

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace rivavez::dictionary {

// Capitalisation of a dictionary form, kept in Node::flags bits 1-2.
enum class Spelling : uint8_t { Lower = 0, Capitalised = 1, Upper = 2, Mixed = 3 };

struct Suggester::Index {
    // Breadth-first: the root is node 0 and the children of node i are the nodes from
    // nodes[i].firstChild up to nodes[i + 1].firstChild; a last node closes the list.
    std::vector<Node> nodes;
    // Dictionary spellings of the forms whose capitalisation is Mixed (ВКонтакте), by folded form.
    std::unordered_map<std::string, std::string> mixed;
    // What the tree was built from: the word files' names, sizes and times, and the frequency list's.
    std::string stamp;
};

Spelling spellingOf(std::string_view word, std::string_view folded);
std::string applySpelling(std::string_view folded, Spelling s);

// Frequency class of a count: 1 + 8 ln(count), at most 255.
uint8_t frequencyClass(double count);

// Builds the tree from the contents of word files and of a frequency list (UTF-8).
Suggester::Index buildIndex(const std::vector<std::string> &wordFiles, std::string_view frequencyUtf8);

// The stamp of a folder's word files and of the frequency list, as the index records it.
std::string folderStamp(const std::string &folder, const std::string &frequencyFile);
// The folder's word files (*.txt), full paths, sorted.
std::vector<std::string> wordFilePaths(const std::string &folder);

std::string serializeIndex(const Suggester::Index &index);
// Parses an index file; false when it is not one or is damaged.
bool parseIndex(std::string_view bytes, Suggester::Index &index);

} // namespace rivavez::dictionary
