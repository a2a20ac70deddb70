// Command-line words to options and operands.
#include "svjob/command_line.h"

namespace svjob {

// Sorts the words of a command line into operands and a map from option name to the values given,
// and answers lookups on that map. parseArguments must run first and return true; has, value and
// values only read what it stored. An option that takes no value is stored as one empty string, so
// has is the way to ask for it.
bool ParsedArgs::has(std::string_view name) const {
    return options.find(std::string(name)) != options.end();
}

std::optional<std::string> ParsedArgs::value(std::string_view name) const {
    auto found = options.find(std::string(name));
    if (found == options.end() || found->second.empty()) return std::nullopt;
    return found->second.back();
}

// The shared empty vector lets an option that was not given be looped over like any other.
// Otherwise the reference points into the map and lasts only as long as its entry.
const std::vector<std::string>& ParsedArgs::values(std::string_view name) const {
    static const std::vector<std::string> NONE;
    auto found = options.find(std::string(name));
    return found == options.end() ? NONE : found->second;
}

bool parseArguments(std::span<const std::string> words, std::span<const OptionSpec> spec,
                    ParsedArgs& parsed, std::string& error) {
    parsed = ParsedArgs{};
    bool optionsEnded = false;
    for (std::size_t i = 0; i < words.size(); ++i) {
        const std::string& word = words[i];
        // A lone "-" is too short to be an option and counts as an operand. A word such as "-5" is
        // looked up as an option unless it follows "--" or is taken as an option's value.
        if (optionsEnded || word.size() < 2 || word.front() != '-') {
            parsed.operands.push_back(word);
            continue;
        }
        if (word == "--") {
            optionsEnded = true;
            continue;
        }
        if (word == "--help" || word == "-h") {
            parsed.help = true;
            continue;
        }
        std::string name = word;
        std::optional<std::string> inlineValue;
        std::size_t equals = word.find('=');
        // Only the first '=' splits, so "--name=a=b" gives the value "a=b". A single-dash word is
        // looked up whole, '=' included.
        if (word.starts_with("--") && equals != std::string::npos) {
            name = word.substr(0, equals);
            inlineValue = word.substr(equals + 1);
        }
        const OptionSpec* option = nullptr;
        for (const OptionSpec& candidate : spec) {
            if (name == candidate.name) option = &candidate;
        }
        if (option == nullptr) {
            error = "unknown option " + name;
            return false;
        }
        std::vector<std::string>& given = parsed.options[name];
        if (!given.empty() && !option->repeatable) {
            error = name + " given twice";
            return false;
        }
        if (!option->takesValue) {
            if (inlineValue) {
                error = name + " takes no value";
                return false;
            }
            given.push_back("");
            continue;
        }
        if (!inlineValue) {
            if (i + 1 >= words.size()) {
                error = name + " needs a value";
                return false;
            }
            // The next word is the value whatever it looks like, even "--" or "--help". Advancing
            // i keeps the loop from handling it again.
            inlineValue = words[++i];
        }
        given.push_back(*inlineValue);
    }
    return true;
}

}  // namespace svjob
