// A failed property stops the fuzzer with a message and a crash libFuzzer records.
#pragma once

#include <cstdio>
#include <cstdlib>

// Wrapped in do/while(0) so that a use followed by a semicolon acts as one statement, even inside
// an unbraced if/else. #cond prints the failed expression's source text, and abort gives the
// fuzzer a crash to record.
#define FUZZ_CHECK(cond, what)                                                             \
    do {                                                                                   \
        if (!(cond)) {                                                                     \
            std::fprintf(stderr, "property failed: %s (%s) at %s:%d\n", what, #cond,       \
                         __FILE__, __LINE__);                                              \
            std::abort();                                                                  \
        }                                                                                  \
    } while (0)
