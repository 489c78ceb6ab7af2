// What the pick dialog's preview pane shows for the selected file, the same in
// both windows: the GIF's first frame, its size and number of frames, and what
// the slot will get from them; or a short reason why there is nothing to show.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "Bitmap32.h"

struct TPickPreview {
    // The first frame at its own size; empty when there is none to show.
    lumaris::TBitmap32 Picture;
    // UTF-8, lines separated by '\n': "120 x 140, 19 frames" and "5 blocks of
    // 2 frames, 3 frames left over"; or one line such as "not a GIF file".
    // Empty for no file, a folder, or a name of a missing one (still being typed).
    std::string Text;
};

// Files larger than this get no preview, so that selecting one never makes
// the dialog wait.
constexpr std::uintmax_t MaxPreviewFileSize = std::uintmax_t(32) << 20;

// Reads only regular files, and never raises: the dialog calls it for every
// file the user selects.
TPickPreview PickPreviewOf(const std::filesystem::path& path);
