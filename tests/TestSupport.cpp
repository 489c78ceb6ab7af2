#include "TestSupport.h"

#include <gtest/gtest.h>

#ifndef _WIN32
#include <cerrno>
#endif
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>

#include "Platform.h"
#include "Slots.h"

namespace lumaris::test {

TempDir::TempDir() {
    // A random name, tried again in the unlikely case that it is taken.
    std::random_device random;
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::filesystem::path candidate =
            std::filesystem::temp_directory_path() / ("lumaris-test-" + std::to_string(random()) + "-" +
                                                      std::to_string(random()));
        if (std::filesystem::create_directory(candidate)) {
            path_ = candidate;
            return;
        }
    }
    throw std::runtime_error("no temporary folder could be created");
}

TempDir::~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

#ifdef _WIN32
// ERROR_FILE_NOT_FOUND, ERROR_PATH_NOT_FOUND and ERROR_ACCESS_DENIED.
std::string MissingFileText() { return SystemErrorText(2); }
std::string MissingFolderText() { return SystemErrorText(3); }
std::string FolderAsFileText() { return SystemErrorText(5); }
std::string FileAsFolderText() { return SystemErrorText(3); }
#else
std::string MissingFileText() { return SystemErrorText(ENOENT); }
std::string MissingFolderText() { return SystemErrorText(ENOENT); }
std::string FolderAsFileText() { return SystemErrorText(EISDIR); }
std::string FileAsFolderText() { return SystemErrorText(ENOTDIR); }
#endif

std::vector<std::uint8_t> ReadBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path.string());
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string ReadText(const std::filesystem::path& path) {
    std::vector<std::uint8_t> bytes = ReadBytes(path);
    return std::string(bytes.begin(), bytes.end());
}

void WriteBytes(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + path.string());
}

void WriteText(const std::filesystem::path& path, const std::string& text) {
    WriteBytes(path, std::vector<std::uint8_t>(text.begin(), text.end()));
}

namespace {

std::uint32_t U32At(const std::vector<std::uint8_t>& bytes, std::size_t at) {
    return std::uint32_t(bytes[at]) | std::uint32_t(bytes[at + 1]) << 8 | std::uint32_t(bytes[at + 2]) << 16 |
           std::uint32_t(bytes[at + 3]) << 24;
}

}  // namespace

BmpImage ReadBmp(const std::filesystem::path& path) {
    const std::vector<std::uint8_t> bytes = ReadBytes(path);
    BmpImage image;
    if (bytes.size() < 54 || bytes[0] != 'B' || bytes[1] != 'M') {
        ADD_FAILURE() << path << " is not a BMP file";
        return image;
    }
    image.Width = int(U32At(bytes, 18));
    image.Height = -int(std::int32_t(U32At(bytes, 22)));  // stored negative: top row first
    const std::size_t count = std::size_t(image.Width) * std::size_t(image.Height);
    if (image.Width < 0 || image.Height < 0 || bytes.size() != 54 + 4 * count) {
        ADD_FAILURE() << path << " has " << bytes.size() << " bytes for " << image.Width << " x " << image.Height;
        return BmpImage{};
    }
    for (std::size_t i = 0; i < count; ++i) image.Pixels.push_back(U32At(bytes, 54 + 4 * i));
    return image;
}

FramePixels Filled(int width, int height, Rgb colour) {
    return FramePixels{width, height, std::vector<Rgb>(std::size_t(width) * std::size_t(height), colour)};
}

const char* ColorName(SlotColor color) {
    switch (color) {
        case SlotColor::clSilver: return "clSilver";
        case SlotColor::clWindow: return "clWindow";
        case SlotColor::clYellow: return "clYellow";
        case SlotColor::clLime: return "clLime";
    }
    return "?";
}

RecordingView::RecordingView(std::filesystem::path exe)
    : exeName(std::move(exe)), slotColors(SlotCount) {
    for (std::string_view label : SlotLabels) slotTexts.emplace_back(label);
}

std::string RecordingView::SlotText(int slotIndex) {
    calls.push_back("SlotText " + std::to_string(slotIndex));
    return slotTexts.at(std::size_t(slotIndex));
}

void RecordingView::SetSlotColor(int slotIndex, SlotColor color) {
    calls.push_back("SetSlotColor " + std::to_string(slotIndex) + " " + ColorName(color));
    slotColors.at(std::size_t(slotIndex)) = ColorName(color);
}

void RecordingView::SetConvertEnabled(bool enabled) {
    calls.push_back(enabled ? "SetConvertEnabled true" : "SetConvertEnabled false");
    convertEnabled = enabled;
}

bool RecordingView::RemoveTransparency() {
    calls.push_back("RemoveTransparency");
    return removeTransparency;
}

void RecordingView::SetProgressPosition(int position) {
    calls.push_back("SetProgressPosition " + std::to_string(position));
    progressPosition = position;
}

int RecordingView::ProgressMax() {
    calls.push_back("ProgressMax");
    return progressMax;
}

void RecordingView::PreviewChanged() {
    calls.push_back("PreviewChanged");
}

void RecordingView::ProcessMessages() {
    calls.push_back("ProcessMessages");
    if (onProcessMessages) onProcessMessages(*this);
}

std::filesystem::path RecordingView::ExeName() {
    calls.push_back("ExeName");
    return exeName;
}

}  // namespace lumaris::test
