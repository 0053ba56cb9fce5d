// The five cleanup passes, each a fixed sequence of primitive calls over the pattern
// tables below. Bytes are cp1251.
#pragma once

#include "primitives.h"

#include <string_view>

namespace rivavez {

struct Replacement {
    std::string_view pattern;
    std::string_view replacement;
};

// The spacing step: delete every mark M the loop reaches, then put I where each was.
struct SpacingStep {
    std::string_view mark;
    std::string_view insert;
};

namespace tables {
extern const SpacingStep kSpacingBeforeWebNames[2];
extern const Replacement kWebNameFixes[8];
extern const SpacingStep kSpacingAfterWebNames[4];
extern const Replacement kSmallFixes[13];
extern const Replacement kExtraSpaces[4];
} // namespace tables

// The default list of unwanted characters: ¬ / * ^ ™ • ' °.
inline constexpr std::string_view kDefaultUnwanted = "\xAC/*^\x99\x95'\xB0";

void UnwantedCharactersPass(EngineState &st, TextPane &pane, std::string_view unwanted);
void SpacingStepRun(EngineState &st, TextPane &pane, const SpacingStep &step);
void SpacingPass(EngineState &st, TextPane &pane);
void SmallFixesPass(EngineState &st, TextPane &pane);
void ExtraSpacesPass(EngineState &st, TextPane &pane);
void SoftHyphenPass(EngineState &st, TextPane &pane);

} // namespace rivavez
