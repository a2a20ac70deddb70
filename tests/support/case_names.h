// Names for the cases of parameterised tests: readable in `ctest -N` and in
// a failure, and the same in every build (gtest would print the bytes of
// the parameter otherwise).
#pragma once

#include <cctype>
#include <cstddef>
#include <string>
#include <string_view>

namespace testing_names {

// "07_text_of_the_case": the case's place in the list keeps names unique,
// the text says what it is; any character gtest does not take in a name
// becomes '_', and a long text is cut.
inline std::string caseName(std::size_t index, std::string_view text) {
    constexpr std::size_t LONGEST_TEXT = 48;
    std::string name = (index < 10 ? "0" : "") + std::to_string(index);
    if (!text.empty()) name += '_';
    for (char c : text.substr(0, LONGEST_TEXT)) {
        name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    }
    return name;
}

}  // namespace testing_names
