/*
 * Converts the window's remembered state to INI text and back, and carries that text to and from
 * disk. Reading is a size-limited read followed by ParseSettings, which takes a text whole or not
 * at all; writing is FormatSettings followed by an output file that is committed last. Both
 * directions share the key names, SlotKey and the pair of escape functions, so a change to one
 * side needs its counterpart in the other. A failed read ends in the defaults, while a failed
 * write reaches the caller.
 */
#include "FormSettings.h"

#include <cstdint>
#include <exception>
#include <system_error>
#include <vector>

#include "InputFile.h"
#include "OutputFile.h"
#include "SystemText.h"

namespace {

constexpr std::string_view Section = "Lumaris Convertor";
constexpr std::string_view RemoveTransparencyKey = "RemoveTransparency";
constexpr std::string_view ExportFolderKey = "ExportFolder";

// Keys count from 1 and slots from 0: slot 0 is Slot1, slot 21 is Slot22.
std::string SlotKey(int slotIndex) {
    return "Slot" + std::to_string(slotIndex + 1);
}

// Going byte by byte is enough for UTF-8, whose multi-byte characters hold no byte below 0x80. The
// backslash itself has to be escaped, or the \n in C:\new would read back as a line feed.
std::string Escaped(std::string_view value) {
    std::string text;
    for (const char c : value) {
        if (c == '\\') text += "\\\\";
        else if (c == '\n') text += "\\n";
        else if (c == '\r') text += "\\r";
        else text += c;
    }
    return text;
}

// The value back from its escaped text; none for an escape this file never holds.
std::optional<std::string> Unescaped(std::string_view text) {
    std::string value;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\') {
            value += text[i];
            continue;
        }
        // Moves on to the character after the backslash; a backslash that ends the text has none,
        // and the value is void.
        if (++i == text.size()) return std::nullopt;
        if (text[i] == '\\') value += '\\';
        else if (text[i] == 'n') value += '\n';
        else if (text[i] == 'r') value += '\r';
        else return std::nullopt;
    }
    return value;
}

// Whether the bytes are UTF-8: no stray continuation byte, no overlong form,
// no surrogate, nothing above U+10FFFF.
bool IsUtf8(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        const auto byte = std::uint8_t(text[i]);
        std::size_t length = 0;
        std::uint32_t code = 0;
        if (byte < 0x80) {
            ++i;
            continue;
        }
        // The lead byte gives the length and the first bits of the code. 0xC0 and 0xC1 could only
        // begin overlong forms, and bytes above 0xF4 only codes past the limit, so both are
        // refused here together with stray continuation bytes.
        if (byte >= 0xC2 && byte <= 0xDF) length = 2, code = byte & 0x1F;
        else if (byte >= 0xE0 && byte <= 0xEF) length = 3, code = byte & 0x0F;
        else if (byte >= 0xF0 && byte <= 0xF4) length = 4, code = byte & 0x07;
        else return false;
        if (i + length > text.size()) return false;
        for (std::size_t k = 1; k < length; ++k) {
            const auto next = std::uint8_t(text[i + k]);
            if ((next & 0xC0) != 0x80) return false;
            // Each continuation byte adds six bits: C3 A9 starts as 0x03 and becomes 0xC0 | 0x29 =
            // 0xE9.
            code = (code << 6) | (next & 0x3F);
        }
        if ((length == 3 && code < 0x800) || (length == 4 && (code < 0x10000 || code > 0x10FFFF))) return false;
        if (code >= 0xD800 && code <= 0xDFFF) return false;
        i += length;
    }
    return true;
}

// An absolute path with no "." or ".." among its parts: the place it names is
// the one it shows, from any working folder.
bool IsPlainAbsolutePath(const std::string& text) {
    if (text.empty()) return false;
    const std::filesystem::path path = lumaris::PathFromUtf8(text);
    if (!path.is_absolute()) return false;
    // Compared part by part, so that a name merely containing dots, such as a..b, passes.
    for (const std::filesystem::path& part : path.relative_path()) {
        if (part == "." || part == "..") return false;
    }
    return true;
}

// A key or section name without the blanks around it. Values are taken as
// they stand: a path may end in a blank.
std::string_view Trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

}  // namespace

std::string FormatSettings(const TFormSettings& settings) {
    std::string text = "[" + std::string(Section) + "]\n";
    text += std::string(RemoveTransparencyKey) + "=" + (settings.RemoveTransparency ? "true" : "false") + "\n";
    text += std::string(ExportFolderKey) + "=" + Escaped(settings.ExportFolder) + "\n";
    for (int slot = 0; slot < lumaris::SlotCount; ++slot) {
        text += SlotKey(slot) + "=" + Escaped(settings.Picks[std::size_t(slot)]) + "\n";
    }
    return text;
}

std::optional<TFormSettings> ParseSettings(std::string_view text) {
    if (!IsUtf8(text)) return std::nullopt;
    TFormSettings settings;
    std::vector<std::string> seen;
    bool inSection = false;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        // When no line feed is left, the rest was the last line, and the emptied text ends the
        // loop.
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        // A file saved again by an editor may end its lines in CR LF.
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        // Only one carriage return was taken off the line's end, so one anywhere else voids the
        // text here. Tabs pass.
        for (const char c : line) {
            if (std::uint8_t(c) < 0x20 && c != '\t') return std::nullopt;
            if (c == 0x7F) return std::nullopt;
        }
        const std::string_view trimmed = Trimmed(line);
        if (trimmed.empty() || trimmed.front() == ';' || trimmed.front() == '#') continue;
        if (trimmed.front() == '[') {
            if (trimmed.back() != ']') return std::nullopt;
            inSection = Trimmed(trimmed.substr(1, trimmed.size() - 2)) == Section;
            continue;
        }
        // The first equals sign splits the line, so a path may hold others. The untrimmed line is
        // used, which keeps blanks at a value's end.
        const std::size_t equals = line.find('=');
        if (equals == std::string_view::npos) return std::nullopt;
        const std::string key(Trimmed(line.substr(0, equals)));
        if (key.empty()) return std::nullopt;
        const std::optional<std::string> value = Unescaped(line.substr(equals + 1));
        if (!value) return std::nullopt;
        // Tested only now, so that a malformed line voids the text even in a section that is
        // otherwise passed over.
        if (!inSection) continue;

        int slot = -1;
        for (int s = 0; s < lumaris::SlotCount; ++s) {
            if (key == SlotKey(s)) slot = s;
        }
        if (slot < 0 && key != RemoveTransparencyKey && key != ExportFolderKey) continue;
        // Only known keys of this section get into the list, so an unknown key may repeat; a known
        // one may not, even with the same value.
        for (const std::string& earlier : seen) {
            if (earlier == key) return std::nullopt;
        }
        seen.push_back(key);

        if (key == RemoveTransparencyKey) {
            if (*value != "true" && *value != "false") return std::nullopt;
            settings.RemoveTransparency = *value == "true";
            continue;
        }
        // An empty value is valid: it stands for an unpicked slot or the default export folder.
        if (!value->empty() && !IsPlainAbsolutePath(*value)) return std::nullopt;
        if (key == ExportFolderKey) settings.ExportFolder = *value;
        else settings.Picks[std::size_t(slot)] = *value;
    }
    return settings;
}

TFormSettings ReadSettings(const std::filesystem::path& file) {
    if (file.empty()) return {};
    try {
        std::vector<std::uint8_t> bytes;
        const std::size_t size = lumaris::ReadWholeFile(file, bytes, 0, MaxSettingsFileSize);
        const std::string_view text(reinterpret_cast<const char*>(bytes.data()), size);
        return ParseSettings(text).value_or(TFormSettings{});
    } catch (const std::exception&) {
        return {};
    }
}

void WriteSettings(const std::filesystem::path& file, const TFormSettings& settings) {
    // A folder that cannot be made is reported by the file's creation.
    std::error_code notMade;
    std::filesystem::create_directories(file.parent_path(), notMade);
    const std::string text = FormatSettings(settings);
    lumaris::OutputFile output(file.native());
    output.WriteWhole(text.data(), text.size());
    // Comes last, so that an error while writing leaves this function before the new text replaces
    // the old file.
    output.Commit();
}
