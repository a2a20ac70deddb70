// Control characters of names, paths and file bytes shown visibly (see
// visible_text.h).
#include "jobdata/visible_text.h"

#include <cstdint>

namespace {

constexpr char HEX_DIGITS[] = "0123456789abcdef";

void appendHexByte(std::string& out, unsigned char byte) {
    out += "\\x";
    out += HEX_DIGITS[byte >> 4];
    out += HEX_DIGITS[byte & 0x0f];
}

}  // namespace

std::size_t printableUtf8Length(std::string_view bytes) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
    const unsigned char lead = byte(0);
    std::size_t length = 0;
    std::uint32_t code = 0;
    if (lead >= 0xc2 && lead <= 0xdf) {
        length = 2;
        code = lead & 0x1fu;
    } else if (lead >= 0xe0 && lead <= 0xef) {
        length = 3;
        code = lead & 0x0fu;
    } else if (lead >= 0xf0 && lead <= 0xf4) {
        length = 4;
        code = lead & 0x07u;
    } else {
        return 0;
    }
    if (bytes.size() < length) return 0;
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(i) & 0xc0) != 0x80) return 0;
        code = (code << 6) | (byte(i) & 0x3fu);
    }
    constexpr std::uint32_t SHORTEST[] = {0, 0, 0x80, 0x800, 0x10000};
    if (code < SHORTEST[length] || code > 0x10ffff) return 0;
    if (code >= 0xd800 && code <= 0xdfff) return 0;
    if (code <= 0x9f) return 0;  // C1 controls, such as the one-byte CSI
    return length;
}

namespace {

// What shows for the byte at the start of `bytes`, and how many bytes it
// stands for.
std::size_t shownPiece(std::string_view bytes, std::string& piece) {
    piece.clear();
    const auto byte = static_cast<unsigned char>(bytes[0]);
    switch (byte) {
        case 0x1b:
            piece = "\\e";
            return 1;
        case '\n':
            piece = "\\n";
            return 1;
        case '\r':
            piece = "\\r";
            return 1;
        case '\t':
            piece = "\\t";
            return 1;
        default:
            break;
    }
    if (byte >= 0x20 && byte < 0x7f) {
        piece = static_cast<char>(byte);
        return 1;
    }
    if (const std::size_t length = printableUtf8Length(bytes); length > 0) {
        piece.assign(bytes.substr(0, length));
        return length;
    }
    appendHexByte(piece, byte);
    return 1;
}

// A backslash before this would read as the start of an escape.
bool readsAsEscape(const std::string& next) {
    return std::string_view("\\enrtx").find(next[0]) != std::string_view::npos;
}

}  // namespace

std::string visibleText(std::string_view bytes) {
    std::string shown;
    shown.reserve(bytes.size());
    std::string piece;
    // A backslash is written once the piece after it is known.
    bool backslashWaits = false;
    while (!bytes.empty()) {
        bytes.remove_prefix(shownPiece(bytes, piece));
        if (backslashWaits) shown += readsAsEscape(piece) ? "\\\\" : "\\";
        backslashWaits = piece == "\\";
        if (!backslashWaits) shown += piece;
    }
    if (backslashWaits) shown += '\\';
    return shown;
}
