/*
 * Writes a document's unknown words as a JSON array: triage::buildRows groups the error list into
 * rows, and each row is then written with its word, count, class name and candidate list.
 */
#include "cli_triage.h"

#include "cli_json.h"
#include "cli_suggest.h"

#include "engine/cp1251.h"

namespace rivavez::cli {

std::string unknownWordsMember(const std::vector<std::string> &errors, const triage::KnownFn &known,
                               const triage::SuggestFn &suggest, size_t n)
{
    std::vector<triage::Row> rows = triage::buildRows(errors, known);
    std::string out = ",\"unknown_words\":[";
    for (size_t i = 0; i < rows.size(); ++i) {
        triage::Row &r = rows[i];
        // Each row's suggestions are filled here, just before its candidates are listed, so
        // suggestions are looked up only while the array is built.
        r.suggestions = triage::suggestFor(r.info, suggest, n);
        out += i ? ",{" : "{";
        out += "\"word\":" + jsonString(cp1251::toUtf8(r.word));
        out += ",\"count\":" + std::to_string(r.count);
        out += ",\"class\":\"" + std::string(triage::className(r.info.cls)) + "\"";
        out += ",\"suggestions\":" + jsonList(triage::candidates(r, false, n)) + "}";
    }
    return out + "]";
}

} // namespace rivavez::cli
