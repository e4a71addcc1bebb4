/*
 * Answers toggle queries from one shared table and counts them by key, so that ToggleReads gives
 * the sum over both getters, whatever SetToggle has stored.
 */
#include "ftf/FTF.h"

#include <map>
#include <string>

#include "qelsim/Ftf.h"

#include "sim/Recorder.h"

namespace {

struct ToggleTable {
    std::map<std::string, bool> values;
    std::map<std::string, int> reads;
};

qelsim::detail::Scripted<ToggleTable> g_toggles{ToggleTable{}};

bool Read(const char* key) {
    // A null key is answered before a string is made from it, and is not counted.
    if (!key) return false;
    return g_toggles.With([&](ToggleTable& t) {
        ++t.reads[key];
        auto it = t.values.find(key);
        // A key that was never set reads as off, but has been counted.
        return it != t.values.end() && it->second;
    });
}

}  // namespace

bool FTF_GetToggle(const char* key) { return Read(key); }
bool FTF_GetDynamicToggle(const char* key) { return Read(key); }

namespace qelsim {

void SetToggle(const std::string& key, bool on) {
    g_toggles.With([&](ToggleTable& t) { t.values[key] = on; });
}

int ToggleReads(const std::string& key) {
    return g_toggles.With([&](ToggleTable& t) {
        auto it = t.reads.find(key);
        return it == t.reads.end() ? 0 : it->second;
    });
}

}  // namespace qelsim
