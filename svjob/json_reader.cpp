// A JSON reader for the files svjob imports.
#include "svjob/json_reader.h"

#include <utility>

#include "svjob/utf8_text.h"

namespace svjob {
namespace {

// Arrays and objects deeper than this are not a point file's.
constexpr int MAX_DEPTH = 64;

}  // namespace

const JsonValue* JsonValue::member(std::string_view name) const {
    const JsonValue* found = nullptr;
    for (const auto& [key, value] : members) {
        // The scan does not stop at a match, so a later duplicate overwrites an earlier one. The
        // pointer refers into `members` and is good only while that vector is unchanged.
        if (key == name) found = &value;
    }
    return found;
}

// Keeps the first problem: the innermost reader knows best what went wrong, and the callers it
// returns through cannot overwrite it. The result is false in every case, so a caller can fail and
// return in one statement.
bool JsonReader::fail(std::string problem) {
    if (error_.empty()) error_ = std::move(problem);
    return false;
}

void JsonReader::skipBlanks() {
    while (at_ < text_.size()) {
        const char c = text_[at_];
        // Line breaks are counted only here. That is enough, because a raw one inside a string is
        // refused as a control character.
        if (c == '\n') {
            ++line_;
        } else if (c != ' ' && c != '\t' && c != '\r') {
            return;
        }
        ++at_;
    }
}

// A miss still skips the blanks but records no error, so the caller can try another character or
// choose its own message.
bool JsonReader::take(char c) {
    skipBlanks();
    if (at_ < text_.size() && text_[at_] == c) {
        ++at_;
        return true;
    }
    return false;
}

// `value` stops right after the value it read; this tells whether anything but blanks follows.
bool JsonReader::atEnd() {
    skipBlanks();
    return at_ >= text_.size();
}

bool JsonReader::literal(std::string_view word) {
    // Near the end `substr` gives a shorter piece, so a cut-off "tru" compares unequal instead of
    // reading past the text.
    if (text_.substr(at_, word.size()) != word) return fail("not JSON");
    at_ += word.size();
    return true;
}

bool JsonReader::string(std::string& value) {
    value.clear();
    if (!take('"')) return fail("a string was expected");
    for (;;) {
        if (at_ >= text_.size()) return fail("a string is not closed");
        const char c = text_[at_++];
        if (c == '"') return true;
        // Without the cast, a signed char would make UTF-8 bytes from 0x80 up negative, and they
        // would be refused here.
        if (static_cast<unsigned char>(c) < 0x20) return fail("a control character in a string");
        if (c != '\\') {
            value += c;
            continue;
        }
        if (at_ >= text_.size()) return fail("a string is not closed");
        const char e = text_[at_++];
        switch (e) {
            case '"':
            case '\\':
            case '/':
                value += e;
                break;
            case 'b':
                value += '\b';
                break;
            case 'f':
                value += '\f';
                break;
            case 'n':
                value += '\n';
                break;
            case 'r':
                value += '\r';
                break;
            case 't':
                value += '\t';
                break;
            case 'u': {
                // The length is checked once, before the loop moves `at_`. A failure sets no
                // message, since the two callers report different ones.
                const auto code4 = [&](unsigned long& code) {
                    if (at_ + 4 > text_.size()) return false;
                    code = 0;
                    for (int i = 0; i < 4; ++i) {
                        const int d = hexDigitValue(text_[at_++]);
                        if (d < 0) return false;
                        code = code * 16 + static_cast<unsigned long>(d);
                    }
                    return true;
                };
                unsigned long code = 0;
                if (!code4(code)) return fail("a bad \\u escape");
                if (code >= 0xD800 && code < 0xDC00) {
                    unsigned long low = 0;
                    if (text_.substr(at_, 2) != "\\u") return fail("a lone surrogate");
                    at_ += 2;
                    if (!code4(low) || low < 0xDC00 || low >= 0xE000) {
                        return fail("a lone surrogate");
                    }
                    code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
                } else if (code >= 0xDC00 && code < 0xE000) {
                    return fail("a lone surrogate");
                }
                appendUtf8(value, code);
                break;
            }
            default:
                return fail("a bad escape in a string");
        }
    }
}

bool JsonReader::value(JsonValue& value) {
    return this->value(value, 0);
}

bool JsonReader::value(JsonValue& value, int depth) {
    // Clears what a reused value held. It also leaves the kind at Null, which is why the "null"
    // branch below sets none.
    value = JsonValue{};
    // Bounds the recursion, and so the stack, on hostile or broken input. The outermost value has
    // depth 0, so one at depth 64 is still read and one inside it is refused.
    if (depth > MAX_DEPTH) return fail("nested too deeply");
    skipBlanks();
    if (at_ >= text_.size()) return fail("the text ends where a value was expected");
    const char c = text_[at_];
    if (c == '"') {
        value.kind = JsonValue::Kind::String;
        return string(value.text);
    }
    if (c == '{') {
        ++at_;
        value.kind = JsonValue::Kind::Object;
        // The empty object is settled before the loop, so a comma must be followed by another
        // member: {"a":1,} fails in `string`.
        if (take('}')) return true;
        do {
            std::string key;
            JsonValue member;
            if (!string(key)) return false;
            if (!take(':')) return fail("a ':' was expected");
            if (!this->value(member, depth + 1)) return false;
            value.members.push_back(JsonMember{std::move(key), std::move(member)});
        } while (take(','));
        return take('}') || fail("a ',' or '}' was expected");
    }
    if (c == '[') {
        ++at_;
        value.kind = JsonValue::Kind::Array;
        if (take(']')) return true;
        do {
            // The element is read in place, without a move. The reference stays valid because the
            // nested call grows only the element's own vectors.
            value.items.emplace_back();
            if (!this->value(value.items.back(), depth + 1)) return false;
        } while (take(','));
        return take(']') || fail("a ',' or ']' was expected");
    }
    if (c == 't' || c == 'f') {
        value.kind = JsonValue::Kind::Bool;
        value.text = c == 't' ? "true" : "false";
        return literal(value.text);
    }
    if (c == 'n') return literal("null");
    // A number: its characters as RFC 8259 gives them; the reader of the
    // field checks its value.
    const std::size_t start = at_;
    if (at_ < text_.size() && text_[at_] == '-') ++at_;
    while (at_ < text_.size() &&
           ((text_[at_] >= '0' && text_[at_] <= '9') || text_[at_] == '.' || text_[at_] == 'e' ||
            text_[at_] == 'E' || text_[at_] == '+' || text_[at_] == '-'))
        ++at_;
    // A character that starts no value ends up here, such as the ']' after the comma in [1,].
    if (at_ == start) return fail("not JSON");
    value.kind = JsonValue::Kind::Number;
    value.text.assign(text_.substr(start, at_ - start));
    return true;
}

}  // namespace svjob
