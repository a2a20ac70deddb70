// The words of a command line as options and operands, checked against the
// options a subcommand takes. Pure: nothing is read or written.
#pragma once

#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace svjob {

// Exit statuses: done; a comparison found differences or a check found a
// problem; a usage error or a file that cannot be used.
constexpr int EXIT_DONE = 0;
constexpr int EXIT_FOUND = 1;
constexpr int EXIT_TROUBLE = 2;

struct OptionSpec {
    const char* name;  // with its dashes: "--road", "-o"
    bool takesValue;
    bool repeatable;
};

struct ParsedArgs {
    std::vector<std::string> operands;
    std::map<std::string, std::vector<std::string>> options;  // each value given, in order
    bool help = false;                                        // --help or -h

    bool has(std::string_view name) const;
    // The value of a single-valued option, when given.
    std::optional<std::string> value(std::string_view name) const;
    const std::vector<std::string>& values(std::string_view name) const;
};

// "--name value", "--name=value" and "-o value"; "--" ends the options. An
// option not in `spec`, a missing value, or a second use of an option that
// is not repeatable is an error, told in `error`.
bool parseArguments(std::span<const std::string> words, std::span<const OptionSpec> spec,
                    ParsedArgs& parsed, std::string& error);

}  // namespace svjob
