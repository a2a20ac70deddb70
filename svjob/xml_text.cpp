// XML entities out and in.
#include "svjob/xml_text.h"

#include <cstdio>

#include "svjob/number_text.h"
#include "svjob/utf8_text.h"

namespace svjob {

// Turns plain text into XML text and back. escapeXml replaces, one character at a time, what
// markup would take for its own; unescapeXml gives up with nothing at the first reference it
// cannot read, so half a text is not returned.
std::string escapeXml(std::string_view text) {
    std::string escaped;
    escaped.reserve(text.size());
    for (char c : text) {
        switch (c) {
            case '&':
                escaped += "&amp;";
                break;
            case '<':
                escaped += "&lt;";
                break;
            case '>':
                escaped += "&gt;";
                break;
            case '"':
                escaped += "&quot;";
                break;
            default:
                // Compared as unsigned, since UTF-8 bytes above 0x7F are negative where char is
                // signed and would pass for control characters.
                if (static_cast<unsigned char>(c) < 0x20 && c != '\t' && c != '\n') {
                    // XML 1.0 cannot hold these, not even as references:
                    // they are shown as \xNN.
                    char shown[8];
                    std::snprintf(shown, sizeof shown, "\\x%02x", static_cast<unsigned>(c));
                    escaped += shown;
                } else {
                    escaped += c;
                }
        }
    }
    return escaped;
}

std::optional<std::string> unescapeXml(std::string_view text) {
    std::string plain;
    plain.reserve(text.size());
    for (std::size_t at = 0; at < text.size(); ++at) {
        if (text[at] != '&') {
            plain += text[at];
            continue;
        }
        const std::size_t end = text.find(';', at);
        if (end == std::string_view::npos) return std::nullopt;
        const std::string_view name = text.substr(at + 1, end - at - 1);
        // The loop's own step then passes the semicolon, and what is put in is not scanned again:
        // &amp;lt; gives &lt; and not <.
        at = end;
        if (name == "amp")
            plain += '&';
        else if (name == "lt")
            plain += '<';
        else if (name == "gt")
            plain += '>';
        else if (name == "quot")
            plain += '"';
        else if (name == "apos")
            plain += '\'';
        else if (name.size() > 1 && name[0] == '#') {
            long code = 0;
            const bool hex = name[1] == 'x';
            const std::string_view digits = name.substr(hex ? 2 : 1);
            if (hex) {
                code = 0;
                for (char d : digits) {
                    const int v = hexDigitValue(d);
                    // Checked before each further digit, so code stays below 0x1100000 and cannot
                    // overflow a 32-bit long.
                    if (v < 0 || code > 0x10FFFF) return std::nullopt;
                    code = code * 16 + v;
                }
                // The loop has no digit to fail on in &#x; and would leave code at 0.
                if (digits.empty()) return std::nullopt;
            } else if (!readWholeNumber(digits, 0, 0x10FFFF, code)) {
                return std::nullopt;
            }
            // The last digit can still overshoot: for 110000 the loop sees 0x11000 before it and
            // leaves 0x110000.
            if (code > 0x10FFFF) return std::nullopt;
            appendUtf8(plain, static_cast<unsigned long>(code));
        } else {
            return std::nullopt;
        }
    }
    return plain;
}

}  // namespace svjob
