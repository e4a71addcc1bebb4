#pragma once

// The options of one subcommand: "--name value" pairs, each name at most once.

#include <cstdint>
#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace qelhost {

// A wrong command line: the message is for the user, with the usage after it.
class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A run that failed: the message says why.
class HostError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The texts with the separator between them.
std::string Join(const std::vector<std::string>& texts, const std::string& separator);

class Options {
public:
    // Raises UsageError for a name not in `known`, a repeated name or a name
    // without its value.
    Options(const std::vector<std::string>& args, const std::set<std::string>& known);

    // Raises UsageError when the option is missing.
    std::string Required(const std::string& name) const;
    std::string Text(const std::string& name, const std::string& fallback) const;
    // A whole number in [low, high]; anything else raises UsageError.
    int32_t Number(const std::string& name, int32_t fallback, int32_t low, int32_t high) const;
    // One of `choices`; anything else raises UsageError.
    std::string Choice(const std::string& name, const std::vector<std::string>& choices) const;

private:
    std::map<std::string, std::string> m_values;
};

}  // namespace qelhost
