// libFuzzer entry: arbitrary bytes through the decoder and the exporter, as
// one slot of a batch, with the frames written into a temporary folder.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "Batch.h"
#include "Errors.h"
#include "Exporter.h"
#include "Files.h"
#include "GifImage.h"
#include "TempDir.h"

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

// One folder for the whole run, with the export folder in it; removed when
// the fuzzer exits.
struct WorkFolder {
    WorkFolder() { std::filesystem::create_directory(Dir / "export"); }
    lumaris::test::TempDir Dir;  // the input file and the export folder
};

const std::filesystem::path& WorkDir() {
    static const WorkFolder work;
    return work.Dir.Path();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::filesystem::path gif = WorkDir() / "input.gif";
    lumaris::test::WriteBytes(gif, std::vector<std::uint8_t>(data, data + size));
    FuzzView view(size % 2 == 0);
    lumaris::FrameList list;
    lumaris::ExportMemory memory;
    try {
        lumaris::ExportAnimation(view, 105, gif.string(), WorkDir() / "export", list, memory);
    } catch (const lumaris::Exception&) {
        // Refusing the file with a message is a fine outcome.
    }
    return 0;
}
