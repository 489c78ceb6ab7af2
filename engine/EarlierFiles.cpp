/*
 * Reads back what earlier runs left in an export folder, removes files from it on request and
 * words both for the user. A list's text and a folder's file names go through the same strict
 * number rules, so both end up as comparable pairs of output index and frame number. Parsed frames
 * hold offsets into one copy of the list's text, from which their lines can be taken unchanged.
 * Removal works from such pairs and looks at each file again just before deleting it. No state is
 * kept between calls: the wording functions use just what the caller passes in.
 */
#include "EarlierFiles.h"

#include <algorithm>
#include <charconv>
#include <system_error>

#include "Errors.h"
#include "Folders.h"
#include "InputFile.h"
#include "Slots.h"
#include "SystemText.h"

namespace lumaris {

namespace {

// The most digits a number of a frame's name or line has: an int's worth,
// as the exporter writes them.
constexpr std::size_t MaxDigits = 9;

// A number as the program writes it: decimal digits without a leading zero
// (0 itself excepted), optionally after a minus sign.
std::optional<int> ParseNumber(std::string_view text, bool negativeAllowed) {
    const bool negative = negativeAllowed && !text.empty() && text.front() == '-';
    const std::string_view digits = negative ? text.substr(1) : text;
    // Nine digits reach at most 999,999,999, which fits an int, so the conversion below cannot
    // overflow and its result needs no check.
    if (digits.empty() || digits.size() > MaxDigits || (digits.size() > 1 && digits.front() == '0')) {
        return std::nullopt;
    }
    if (!std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) return std::nullopt;
    int value = 0;
    std::from_chars(digits.data(), digits.data() + digits.size(), value);
    return negative ? -value : value;
}

// "<index><separator><frame>" with an index of the table's outputs.
std::optional<FrameFile> ParseFramePair(std::string_view text, char separator) {
    // Splits at the first separator; a second one lands in the frame part and fails the digit
    // check, so "0_1_2" is refused.
    const std::size_t at = text.find(separator);
    if (at == std::string_view::npos) return std::nullopt;
    const std::optional<int> index = ParseNumber(text.substr(0, at), false);
    const std::optional<int> frame = ParseNumber(text.substr(at + 1), false);
    if (!index || !frame) return std::nullopt;
    return FrameFile{*index, *frame};
}

// Being noreturn, it ends the parse at the first bad line, so callers may use the parsed value
// right after their check.
[[noreturn]] void RefuseLine(std::size_t lineNumber, const std::string& why) {
    throw Exception("line " + std::to_string(lineNumber) + " " + why);
}

std::string Plural(std::size_t count, const char* one, const char* many) {
    return GroupedCount(count) + " " + (count == 1 ? one : many);
}

// "Export/liste.txt": the folder's own name and the file's, as a window says it.
std::string ShortListName(const std::filesystem::path& list) {
    // The separator is a wide character on Windows; the cast makes it a char, so that it joins the
    // UTF-8 text as one character and not as a number.
    return DisplayPath(list.parent_path().filename()) + char(std::filesystem::path::preferred_separator) +
           DisplayPath(list.filename());
}

}  // namespace

int FrameFile::SlotIndex() const {
    return OutputIndex / OutputsPerSlot;
}

std::string FrameFile::Name() const {
    return std::to_string(OutputIndex) + "_" + std::to_string(FrameNumber) + ".bmp";
}

// An accepted name is exactly what Name() gives for the result, since signs, leading zeros and
// other extensions are refused. RemoveStaleFrames depends on this when it rebuilds paths from the
// numbers.
std::optional<FrameFile> ParseFrameFileName(std::string_view name) {
    constexpr std::string_view Extension = ".bmp";
    if (!name.ends_with(Extension)) return std::nullopt;
    const std::optional<FrameFile> file = ParseFramePair(name.substr(0, name.size() - Extension.size()), '_');
    if (!file || file->OutputIndex > LastOutputIndex) return std::nullopt;
    return file;
}

FrameListText ParseFrameList(std::string_view text) {
    constexpr std::string_view ByteOrderMark = "\xEF\xBB\xBF";
    if (text.starts_with(ByteOrderMark)) text.remove_prefix(ByteOrderMark.size());
    FrameListText list;
    // Turning LF into CR LF adds three bytes a frame. The shortest frame, "0:0", "CenterX:0" and
    // "CenterY:0" with LF breaks, has 24 bytes, so an eighth more is room enough for such a list.
    list.Text.reserve(text.size() + text.size() / 8);
    std::size_t lineNumber = 0;
    // The next line without its break; none at the end of the text.
    const auto nextLine = [&]() -> std::optional<std::string_view> {
        if (text.empty()) return std::nullopt;
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        // Without a break the rest of the text is the last line. A final break leaves the text
        // empty, so it yields no extra line, while a blank line is returned and then refused.
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        if (line.ends_with('\r')) line.remove_suffix(1);
        ++lineNumber;
        return line;
    };
    // Each turn consumes one whole frame: its index line here, its two centre lines in the inner
    // loop.
    for (std::optional<std::string_view> first; (first = nextLine());) {
        const std::optional<FrameFile> file = ParseFramePair(*first, ':');
        if (!file) RefuseLine(lineNumber, "is not \"<index>:<frame>\"");
        if (file->OutputIndex > LastOutputIndex) {
            RefuseLine(lineNumber, "gives output index " + std::to_string(file->OutputIndex) + ", past " +
                                       std::to_string(LastOutputIndex));
        }
        // Begin is taken before the frame's lines are appended. It is an offset, not a view,
        // because Text may move its memory as it grows.
        ListedFrame frame{*file, list.Text.size(), 0};
        list.Text.append(*first).append("\r\n");
        for (const std::string_view key : {std::string_view("CenterX:"), std::string_view("CenterY:")}) {
            const std::optional<std::string_view> line = nextLine();
            // The line counter does not advance at the end of the text, so the number given is
            // that of the last line read.
            if (!line) throw Exception("it ends inside the frame of line " + std::to_string(lineNumber));
            if (!line->starts_with(key) || !ParseNumber(line->substr(key.size()), true)) {
                // Character 6 of the key is its X or Y.
                RefuseLine(lineNumber, "is not \"" + std::string(key) + (key[6] == 'X' ? "<x>\"" : "<y>\""));
            }
            list.Text.append(*line).append("\r\n");
        }
        // Line breaks count: "0:0", "CenterX:-5" and "CenterY:12" give 5 + 12 + 12 = 29.
        frame.Length = list.Text.size() - frame.Begin;
        list.Frames.push_back(frame);
    }
    return list;
}

std::optional<FrameListText> ReadEarlierList(const std::filesystem::path& path) {
    std::error_code error;
    // This follows links, so a link whose target is gone counts as no list. Any other failure is
    // left for the read below to report.
    if (std::filesystem::status(path, error).type() == std::filesystem::file_type::not_found) return std::nullopt;
    std::vector<std::uint8_t> bytes;
    try {
        bytes.resize(ReadWholeFile(path, bytes, 0, MaxEarlierListSize));
    } catch (const Exception& cannotRead) {
        // The reason without the path, which the caller's text gives.
        const std::string prefix = "Cannot open file \"" + OneLine(DisplayPath(path)) + "\". ";
        const std::string message = cannotRead.what();
        throw Exception(message.starts_with(prefix) ? message.substr(prefix.size()) : message);
    }
    // Parsing stays outside the try, so its reasons reach the caller as they are. The result owns
    // its text and outlives these bytes. An empty file gives a list without frames, which differs
    // from no list.
    return ParseFrameList(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

FolderFrames FramesInFolder(const std::filesystem::path& folder) {
    FolderFrames frames;
    std::vector<FolderEntry> entries;
    try {
        entries = ReadFolder(folder);
    } catch (const Exception&) {
        return frames;  // a folder that cannot be read holds no frames the run knows of
    }
    for (const FolderEntry& entry : entries) {
        // UTF-8 whatever the system's narrow encoding is; a name with other characters simply
        // fails to parse.
        const std::u8string name = entry.Path.filename().u8string();
        const std::optional<FrameFile> file =
            ParseFrameFileName(std::string_view(reinterpret_cast<const char*>(name.data()), name.size()));
        if (!file || !entry.IsRegularFile) continue;
        frames.Present.push_back(*file);
        // Every entry of Own is thus also in Present; a link proves that the frame is there but is
        // not offered for removal.
        if (!entry.IsLink) frames.Own.push_back(*file);
    }
    // Folder order is arbitrary. Sorting compares numbers, not names, so 2_0.bmp comes before
    // 10_0.bmp.
    std::sort(frames.Present.begin(), frames.Present.end());
    std::sort(frames.Own.begin(), frames.Own.end());
    return frames;
}

std::string KeepOtherSlotsQuestion(const OtherSlots& others) {
    return "This run converts " + Plural(others.ConvertedSlots.size(), "slot", "slots") + " (" +
           EnglishNames(others.ConvertedSlots) + "). " + ShortListName(others.List) + " also lists " +
           Plural(others.ListedSlots.size(), "other slot", "other slots") + " (" +
           Plural(others.FrameCount, "frame", "frames") + "), whose files stay. Keep them in the list?";
}

// The slot wording follows the number of slots and the file wording the number of frames: one slot
// with three frames gives "slot" beside "their files stay".
std::string OtherSlotsDroppedText(const OtherSlots& others) {
    return OneLine(DisplayPath(others.List.filename())) + " no longer lists " +
           (others.ListedSlots.size() == 1 ? "slot " : "slots ") + SlotRanges(others.ListedSlots) + " (" +
           Plural(others.FrameCount, "frame", "frames") + "; " + (others.FrameCount == 1 ? "its file stays" : "their files stay") +
           " in \"" + OneLine(DisplayPath(others.List.parent_path())) + "\")";
}

std::string EarlierListUnreadText(const std::filesystem::path& list, const std::string& reason) {
    return ShortListName(list) + " could not be read (" + reason + "), so it now lists this run's slots alone";
}

// Relies on Files being sorted, so that the first and last entries bound the rest.
std::string StaleFrameNames(const StaleFrames& stale) {
    if (stale.Files.empty()) return {};
    const std::string first = stale.Files.front().Name();
    if (stale.Files.size() == 1) return first;
    return first + (stale.Files.size() == 2 ? " and " : " \u2026 ") + stale.Files.back().Name();
}

std::string StaleFramesText(const StaleFrames& stale) {
    return Plural(stale.Files.size(), "frame file", "frame files") + " in \"" + OneLine(DisplayPath(stale.Folder)) + "\" " +
           (stale.Files.size() == 1 ? "is" : "are") + " not in liste.txt (" + StaleFrameNames(stale) + ")";
}

std::string StaleFramesLine(const StaleFrames& stale) {
    return OneLine(DisplayPath(stale.Folder.filename())) + " holds " +
           Plural(stale.Files.size(), "frame file", "frame files") + " that liste.txt does not name (" +
           StaleFrameNames(stale) + ").";
}

// A file that cannot be removed does not stop the loop. Files already gone are counted neither as
// removed nor as stayed, so the two together may come to less than the files given.
StaleRemoval RemoveStaleFrames(const StaleFrames& stale) {
    StaleRemoval removal;
    for (const FrameFile& file : stale.Files) {
        const std::filesystem::path path = stale.Folder / file.Name();
        // Only the regular file the run found: a link, a folder or anything
        // else put in its place since stays.
        std::error_code error;
        // symlink_status looks at the entry itself; status would follow a link and report its
        // target as a regular file.
        const std::filesystem::file_status status = std::filesystem::symlink_status(path, error);
        if (error || status.type() != std::filesystem::file_type::regular) {
            if (status.type() == std::filesystem::file_type::not_found) continue;  // gone already
            removal.Stayed.push_back({file, error ? TrimSystemErrorText(error.message()) : "it is no longer a file"});
            continue;
        }
        // A set error code is true, so this branch is the failure.
        if (const std::error_code notRemoved = RemoveFile(path)) {
            removal.Stayed.push_back({file, TrimSystemErrorText(notRemoved.message())});
        } else {
            ++removal.Removed;
        }
    }
    return removal;
}

std::string StaleRemovalText(const StaleRemoval& removal) {
    std::string text;
    for (const StaleRemoval::Left& left : removal.Stayed) {
        // The break goes before each line but the first, so the text does not end in one.
        if (!text.empty()) text += '\n';
        text += left.File.Name() + " was not removed: " + left.Reason;
    }
    return text;
}

std::string GroupedCount(std::size_t count) {
    const std::string digits = std::to_string(count);
    std::string grouped;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        // A comma goes where a multiple of three digits remains: in 1710 that is before the 7,
        // giving "1,710". The test on i keeps 171000 from starting with a comma.
        if (i > 0 && (digits.size() - i) % 3 == 0) grouped += ',';
        grouped += digits[i];
    }
    return grouped;
}

}  // namespace lumaris
