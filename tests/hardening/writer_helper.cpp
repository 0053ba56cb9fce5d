// hardening_writer: writes the same file over and over until it is killed, the way the
// program saves: for the kill tests.
//
//   hardening_writer addword FOLDER        adds "пр<n>" for n = 1, 2, ... to FOLDER/пр.txt
//   hardening_writer save FILE MEGABYTES   saves version 1, 2, ... of a coloured document
//
// Each pass continues from what the file holds, so a restarted writer goes on counting.
#include "writer_versions.h"

#include "dictionary/dictionary.h"
#include "engine/errors.h"
#include "engine/formats.h"
#include "engine/text_pane.h"

#include <cstdio>
#include <cstdlib>
#include <string>

using namespace rivavez;

int main(int argc, char **argv)
{
    if (argc != 3 && argc != 4) {
        std::fprintf(stderr, "usage: hardening_writer addword FOLDER | save FILE MEGABYTES\n");
        return 2;
    }
    const std::string mode = argv[1];
    try {
        if (mode == "addword") {
            const std::string folder = std::string(argv[2]) + "/";
            for (int n = hardening::nextWordNumber(folder);; ++n)
                dictionary::AddWord(folder, hardening::numberedWord(n));
        }
        if (mode == "save" && argc == 4) {
            const std::string file = argv[2];
            const size_t bytes = static_cast<size_t>(std::atoi(argv[3])) << 20;
            TextPane pane;
            pane.loadFromFile(file);
            for (int v = hardening::versionOf(pane.text()) + 1;; ++v) {
                pane.replaceDocument(hardening::versionDocument(v, bytes), 0, 0);
                pane.saveToFile(file);
            }
        }
    } catch (const std::exception &e) {
        std::fprintf(stderr, "hardening_writer: %s\n", e.what());
        return 1;
    }
    return 2;
}
