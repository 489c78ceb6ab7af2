/*
 * Turns a path into the pane's picture and text. Checks on the path's status and size come first,
 * each returning early with an empty text or a short reason, so only an existing regular file
 * within the size limit reaches the decoder. Errors raised while decoding become a reason too,
 * chosen by exception type.
 */
#include "PickPreview.h"

#include <exception>
#include <string_view>
#include <system_error>

#include "Batch.h"
#include "Errors.h"
#include "GifImage.h"
#include "RegularFile.h"

namespace {

// substr clamps to the text's length, so a text shorter than start compares unequal instead of
// raising.
bool StartsWith(std::string_view text, std::string_view start) {
    return text.substr(0, start.size()) == start;
}

// The decoder's message as a short reason for the pane.
std::string Reason(const lumaris::EGIFException& error) {
    const std::string_view message = error.what();
    if (message == "Invalid GIF signature") return "not a GIF file";
    if (StartsWith(message, "Frame ") && message.find("cannot be converted") != std::string_view::npos) {
        return "frames too large to convert";
    }
    return "damaged: " + std::string(message);
}

}  // namespace

TPickPreview PickPreviewOf(const std::filesystem::path& path) {
    if (path.empty()) return {};
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::status(path, error);
    // A status of type none, left by a failed query, counts as not existing too, so the pane stays
    // empty.
    if (!std::filesystem::exists(status)) return {};
    // A folder is where the dialog goes, not what it picks: nothing to say.
    if (std::filesystem::is_directory(status)) return {};
    if (!MayOpenToRead(status)) return {{}, "not a regular file"};
    const std::uintmax_t size = std::filesystem::file_size(path, error);
    if (error) return {{}, "cannot be read"};
    // A file of exactly 33554432 bytes still gets a preview; one byte more does not.
    if (size > MaxPreviewFileSize) return {{}, "larger than 32 MB: no preview"};
    try {
        lumaris::TGIFImage gif;
        gif.LoadFromFile(path);
        const std::size_t frames = gif.Images().size();
        const lumaris::FrameUse use = lumaris::FrameUseOf(frames, gif.DamageOfEveryFrame());
        // What the load got past, on the line under the frame count it gave.
        const std::string damage = use.Damage.Any() ? "\ndamaged: " + lumaris::DamageReport(use.Damage) : "";
        // Has to come before the first frame is read, since an empty list has none.
        if (frames == 0) return {{}, "no frames: nothing will be exported" + damage};
        const lumaris::TGIFFrame first = gif.Images()[0];
        TPickPreview preview;
        preview.Text = std::to_string(first.Width) + " x " + std::to_string(first.Height) + ", " +
                       std::to_string(frames) + (frames == 1 ? " frame" : " frames") + damage + "\n" +
                       lumaris::FrameUseOutlook(use);
        // If this raises, the text built above is dropped and a handler below returns a reason
        // alone.
        gif.AssignFrame(0, preview.Picture);
        return preview;
    } catch (const lumaris::EGIFException& gifError) {
        return {{}, Reason(gifError)};
    } catch (const lumaris::EFOpenError&) {
        return {{}, "cannot be opened"};
    } catch (const std::exception&) {
        return {{}, "cannot be read"};
    }
}
