/*
 * Splits a subcommand's arguments into name and value pairs once, then lets the getters look the
 * values up and check them when a command asks. Faults in the names or the pairing surface in the
 * constructor, faults in a value only in the getter that reads it, and both as UsageError.
 */
#include "CommandLine.h"

#include <charconv>

namespace qelhost {

std::string Join(const std::vector<std::string>& texts, const std::string& separator) {
    std::string joined;
    for (const std::string& t : texts) {
        if (!joined.empty()) joined += separator;
        joined += t;
    }
    return joined;
}

Options::Options(const std::vector<std::string>& args, const std::set<std::string>& known) {
    // Steps over a name and its value together. The value is taken whatever it looks like, so
    // "--out --rate" stores "--rate" as the value of out.
    for (size_t i = 0; i < args.size(); i += 2) {
        const std::string& arg = args[i];
        if (arg.rfind("--", 0) != 0 || known.count(arg.substr(2)) == 0) {
            throw UsageError("unknown option " + arg);
        }
        const std::string name = arg.substr(2);
        if (i + 1 == args.size()) throw UsageError(arg + " needs a value");
        // emplace keeps the first value and reports false when the name is already there.
        if (!m_values.emplace(name, args[i + 1]).second) throw UsageError(arg + " given twice");
    }
}

std::string Options::Required(const std::string& name) const {
    auto found = m_values.find(name);
    // An empty value counts as missing here, whereas Text returns it as it is.
    if (found == m_values.end() || found->second.empty()) {
        throw UsageError("--" + name + " is required");
    }
    return found->second;
}

std::string Options::Text(const std::string& name, const std::string& fallback) const {
    auto found = m_values.find(name);
    return found == m_values.end() ? fallback : found->second;
}

int32_t Options::Number(const std::string& name, int32_t fallback, int32_t low,
                        int32_t high) const {
    auto found = m_values.find(name);
    // The fallback skips the range check, so callers must pass one that already lies in the range.
    if (found == m_values.end()) return fallback;
    const std::string& text = found->second;
    int32_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars stops at the first character it can't use, so "50x" yields 50 with `end` before
    // the x; comparing `end` with the end of the text rejects it. Overflow and empty text set
    // `error`.
    if (error != std::errc() || end != text.data() + text.size() || value < low || value > high) {
        throw UsageError("--" + name + " must be a whole number from " + std::to_string(low) +
                         " to " + std::to_string(high) + ", not \"" + text + "\"");
    }
    return value;
}

std::string Options::Choice(const std::string& name,
                            const std::vector<std::string>& choices) const {
    // The first choice is the default, so `choices` must not be empty and its order matters.
    const std::string value = Text(name, choices.front());
    for (const std::string& c : choices) {
        if (c == value) return value;
    }
    throw UsageError("--" + name + " must be one of " + Join(choices, ", ") + ", not \"" + value +
                     "\"");
}

}  // namespace qelhost
