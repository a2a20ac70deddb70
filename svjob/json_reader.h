// Reading JSON text (RFC 8259) a value at a time, so that a long array can
// be taken one element after another without the whole document in memory
// as values. Numbers are kept as their text: a float read from it directly
// is the nearest float, never one rounded twice through a double.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace svjob {

struct JsonMember;

struct JsonValue {
    enum class Kind { Null, Bool, Number, String, Array, Object };
    Kind kind = Kind::Null;
    std::string text;  // a number's text, a string's characters, "true" or "false"
    std::vector<JsonValue> items;
    std::vector<JsonMember> members;

    // The member of that name, the last one when it repeats; null when none.
    const JsonValue* member(std::string_view name) const;
};

// An object's member: its name and its value.
struct JsonMember {
    std::string name;
    JsonValue value;
};

class JsonReader {
public:
    explicit JsonReader(std::string_view text) : text_(text) {}

    // The next character after blanks is `c`: taken (true) or not (false).
    bool take(char c);
    bool atEnd();
    bool string(std::string& value);
    bool value(JsonValue& value);
    // The line of the next character, counted from 1.
    std::size_t line() const { return line_; }
    // What was wrong where a call above failed.
    const std::string& error() const { return error_; }
    bool fail(std::string problem);

private:
    void skipBlanks();
    bool value(JsonValue& value, int depth);
    bool literal(std::string_view word);

    std::string_view text_;
    std::size_t at_ = 0;
    std::size_t line_ = 1;
    std::string error_;
};

}  // namespace svjob
