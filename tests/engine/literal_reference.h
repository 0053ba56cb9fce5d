// The match loops and the spell check written out step by step, one pane operation at a
// time, with no index and no shortcut. Slow (quadratic) and obviously literal: the fast
// engine must agree with it on every input.
#pragma once

#include "engine/primitives.h"
#include "engine/spell_check.h"

#include <functional>
#include <string>
#include <vector>

namespace rivavez::literal {

void ReplaceAll(EngineState &st, TextPane &pane, const std::string &pattern, const std::string &replacement, bool record);
void MarkAll(EngineState &st, TextPane &pane, const std::string &pattern);
void MarkAllWords(EngineState &st, TextPane &pane, const std::string &word);
void MarkFirstWord(EngineState &st, TextPane &pane, const std::string &word);
void SpacingStep(EngineState &st, TextPane &pane, const std::string &mark, const std::string &insert);
// The whole set of cleanup passes in run order, all switched on, default unwanted list.
void CleanupPasses(EngineState &st, TextPane &pane);
void SpellCheck(EngineState &st, TextPane &pane, const std::function<bool(const std::string &)> &accepted,
                std::vector<std::string> &listed);

} // namespace rivavez::literal
