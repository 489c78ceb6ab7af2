#include "Errors.h"

#include <new>

namespace lumaris {

std::string MessageOf(const std::exception& error) {
    if (dynamic_cast<const std::bad_alloc*>(&error) != nullptr) return "Not enough memory";
    return error.what();
}

namespace {

// "1b" for 0x1B.
std::string HexByte(unsigned char code) {
    constexpr char Hex[] = "0123456789abcdef";
    return {Hex[code >> 4], Hex[code & 15]};
}

}  // namespace

std::string OneLine(std::string_view text) {
    std::string line;
    line.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        const auto code = static_cast<unsigned char>(c);
        if (c == '\n') {
            line += "\\n";
        } else if (c == '\r') {
            line += "\\r";
        } else if (c == '\t') {
            line += "\\t";
        } else if (code < 0x20 || code == 0x7F) {
            line += "\\x" + HexByte(code);
        } else if (code == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) < 0xA0 &&
                   static_cast<unsigned char>(text[i + 1]) >= 0x80) {
            // U+0080 to U+009F: C1 controls, which some terminals obey (U+009B starts a sequence).
            line += "\\u00" + HexByte(static_cast<unsigned char>(text[++i]));
        } else {
            line += c;
        }
    }
    return line;
}

std::string MessageWithFullStop(const std::string& message) {
    // In UTF-8 the last byte of a character beyond ASCII is above 0x7F, so
    // looking at the last byte gives the same answer as the last character.
    if (!message.empty() && static_cast<unsigned char>(message.back()) > '.') return message + ".";
    return message;
}

}  // namespace lumaris
