// rivavez-make-suggest-index: writes the suggestion index of a dictionary folder at build
// time, so that the program's first suggestion does not wait for it.
//
//   rivavez-make-suggest-index --dic DIR --freq FILE
#include "dictionary/suggester.h"

#include <cstring>
#include <iostream>
#include <string>

int main(int argc, char **argv)
{
    std::string dic, freq;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (!std::strcmp(argv[i], "--dic"))
            dic = argv[i + 1];
        else if (!std::strcmp(argv[i], "--freq"))
            freq = argv[i + 1];
    }
    if (dic.empty()) {
        std::cerr << "usage: rivavez-make-suggest-index --dic DIR --freq FILE\n";
        return 2;
    }
    if (dic.back() != '/')
        dic += '/';
    try {
        if (rivavez::dictionary::Suggester::updateIndex(dic, freq))
            std::cout << "suggestion index written: " << rivavez::dictionary::Suggester::indexPath(dic) << "\n";
    } catch (const std::exception &e) {
        std::cerr << "rivavez-make-suggest-index: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
