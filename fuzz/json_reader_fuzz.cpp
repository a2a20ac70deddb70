// svjob's JSON reader over any text: a failed read says what is wrong at a
// line the text has, and a value read is written as JSON that reads back
// to a value written the very same way.
//
// Input: the text.
#include <algorithm>
#include <string>

#include "fuzz/fuzz_input.h"
#include "svjob/json_reader.h"
#include "svjob/json_text.h"

namespace {

using svjob::JsonValue;

void write(std::string& json, const JsonValue& value) {
    switch (value.kind) {
        case JsonValue::Kind::Null:
            json += "null";
            break;
        case JsonValue::Kind::Bool:
        case JsonValue::Kind::Number:
            json += value.text;
            break;
        case JsonValue::Kind::String:
            svjob::appendJsonString(json, value.text);
            break;
        case JsonValue::Kind::Array:
            json += '[';
            for (std::size_t i = 0; i < value.items.size(); ++i) {
                if (i > 0) json += ',';
                write(json, value.items[i]);
            }
            json += ']';
            break;
        case JsonValue::Kind::Object:
            json += '{';
            for (std::size_t i = 0; i < value.members.size(); ++i) {
                if (i > 0) json += ',';
                svjob::appendJsonString(json, value.members[i].name);
                json += ':';
                write(json, value.members[i].value);
            }
            json += '}';
            break;
    }
}

std::size_t lineCount(std::string_view text) {
    return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) + 1;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    svjob::JsonReader reader(text);
    JsonValue value;
    const bool read = reader.value(value);
    fuzz::check(reader.line() >= 1 && reader.line() <= lineCount(text),
                "the reader is at a line the text has");
    if (!read) {
        fuzz::check(!reader.error().empty(), "a failed read says what is wrong");
        return 0;
    }
    // A string's bytes that are no UTF-8 are written as U+FFFD: the first
    // text written may stand for more than one value, the second only for
    // the value it reads as.
    std::string written;
    write(written, value);
    for (int round = 0; round < 2; ++round) {
        svjob::JsonReader again(written);
        JsonValue reread;
        fuzz::check(again.value(reread) && again.atEnd(), "a value read is written as JSON");
        std::string rewritten;
        write(rewritten, reread);
        if (round == 1) {
            fuzz::check(rewritten == written, "a value written reads back to the same value");
        }
        written = std::move(rewritten);
    }
    return 0;
}
