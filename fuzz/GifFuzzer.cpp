// libFuzzer entry: arbitrary bytes through the decoder and the exporter, as
// one slot of a batch, with the frames written into a temporary folder.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "Batch.h"
#include "Errors.h"
#include "GifImage.h"

namespace {

// A batch view with no window: only the check box's state.
class FuzzView : public lumaris::BatchView {
public:
    explicit FuzzView(bool removeTransparency) : removeTransparency_(removeTransparency) {}
    std::filesystem::path ExportDir() override { return {}; }
    std::string SlotText(int) override { return {}; }
    bool RemoveTransparency() override { return removeTransparency_; }

private:
    bool removeTransparency_;
};

const std::filesystem::path& WorkDir() {
    static const std::filesystem::path dir = [] {
        auto path = std::filesystem::temp_directory_path() / ("lumaris-fuzz-" + std::to_string(getpid()));
        std::filesystem::create_directories(path / "export");
        return path;
    }();
    return dir;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::filesystem::path gif = WorkDir() / "input.gif";
    {
        std::ofstream out(gif, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), std::streamsize(size));
    }
    FuzzView view(size % 2 == 0);
    lumaris::FrameList list;
    try {
        lumaris::ExportAnimation(view, 105, gif.string(), WorkDir() / "export", list);
    } catch (const lumaris::Exception&) {
        // Refusing the file with a message is a fine outcome.
    }
    return 0;
}
