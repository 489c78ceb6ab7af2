#include "Errors.h"

#include <new>

namespace lumaris {

std::string MessageOf(const std::exception& error) {
    if (dynamic_cast<const std::bad_alloc*>(&error) != nullptr) return "Not enough memory";
    return error.what();
}

std::string MessageWithFullStop(const std::string& message) {
    // In UTF-8 the last byte of a character beyond ASCII is above 0x7F, so
    // looking at the last byte gives the same answer as the last character.
    if (!message.empty() && static_cast<unsigned char>(message.back()) > '.') return message + ".";
    return message;
}

}  // namespace lumaris
