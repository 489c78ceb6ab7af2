// The resources of both programs, read back from the built files: the icon's
// images, the manifest's settings and the version block's strings.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Resolves a name against the folder of the running test executable, not the current directory.
// The tests can then start from any working directory, as long as both programs have been built
// beside the test.
fs::path Beside(const wchar_t* name) {
    // GetModuleFileNameW returns the length it wrote without the terminating zero, so the resize
    // cuts the buffer to exactly the path. A zero left at the end would become part of the path.
    std::wstring self(32768, L'\0');
    self.resize(GetModuleFileNameW(nullptr, self.data(), DWORD(self.size())));
    return fs::path(self).parent_path() / name;
}

// A program's module loaded as data, for its resources only.
class Resources {
public:
    // The two flags map the file as data, so none of its code runs. A failed load leaves the
    // handle null, which Loaded reports.
    explicit Resources(const fs::path& file)
        : module_(LoadLibraryExW(file.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE)) {}
    ~Resources() {
        if (module_ != nullptr) FreeLibrary(module_);
    }
    // A copy would hold the same handle, and both destructors would free it.
    Resources(const Resources&) = delete;
    Resources& operator=(const Resources&) = delete;

    // To be checked before Bytes is called: FindResourceW takes a null module to mean the running
    // executable, so the test would read its own resources.
    bool Loaded() const { return module_ != nullptr; }
    // Copies the resource into a string that outlives the module. A resource that is not there
    // gives an empty string, so callers check the size or emptiness before they read fields out of
    // it.
    std::string Bytes(const wchar_t* name, const wchar_t* type) const {
        HRSRC found = FindResourceW(module_, name, type);
        if (found == nullptr) return {};
        const void* data = LockResource(LoadResource(module_, found));
        return data == nullptr ? std::string() : std::string(static_cast<const char*>(data), SizeofResource(module_, found));
    }

private:
    HMODULE module_;
};

// An icon group's entry as the resource holds it (GRPICONDIRENTRY).
#pragma pack(push, 2)
struct GroupEntry {
    BYTE Width;
    BYTE Height;
    BYTE Colours;
    BYTE Reserved;
    WORD Planes;
    WORD BitCount;
    DWORD Bytes;
    WORD Id;
};
#pragma pack(pop)

std::string VersionString(const fs::path& file, const std::wstring& name) {
    DWORD handle = 0;
    std::vector<std::uint8_t> block(GetFileVersionInfoSizeW(file.c_str(), &handle));
    if (block.empty() || !GetFileVersionInfoW(file.c_str(), 0, DWORD(block.size()), block.data())) return "<no block>";
    wchar_t* value = nullptr;
    UINT length = 0;
    const std::wstring path = L"\\StringFileInfo\\040504E2\\" + name;
    if (!VerQueryValueW(block.data(), path.c_str(), reinterpret_cast<void**>(&value), &length)) return "<none>";
    // The first call gives the size, counted with the terminating zero because of the -1; the
    // second converts. The resize then drops that zero, which would otherwise make each comparison
    // with a literal fail.
    std::string utf8(std::size_t(WideCharToMultiByte(CP_UTF8, 0, value, -1, nullptr, 0, nullptr, nullptr)), '\0');
    WideCharToMultiByte(CP_UTF8, 0, value, -1, utf8.data(), int(utf8.size()), nullptr, nullptr);
    utf8.resize(std::strlen(utf8.c_str()));
    return utf8;
}

struct ProgramRow {
    const wchar_t* file;
    const char* name;
    const char* description;
    bool window;  // the window declares its DPI awareness; the console program has none of its own
};

void PrintTo(const ProgramRow& row, std::ostream* os) { *os << row.name; }

class ResourcesTest : public testing::TestWithParam<ProgramRow> {};

TEST_P(ResourcesTest, IconHasEverySizeWithTheLargestAsPng) {
    const Resources program(Beside(GetParam().file));
    ASSERT_TRUE(program.Loaded());
    const std::string group = program.Bytes(L"MAINICON", RT_GROUP_ICON);
    ASSERT_GE(group.size(), 6u);
    WORD count = 0;
    std::memcpy(&count, group.data() + 4, sizeof count);
    ASSERT_EQ(group.size(), 6 + count * sizeof(GroupEntry));
    std::vector<int> sizes;
    for (WORD i = 0; i < count; ++i) {
        GroupEntry entry{};
        std::memcpy(&entry, group.data() + 6 + i * sizeof entry, sizeof entry);
        // The width is a single byte, which cannot hold 256; the icon format stores 0 for it.
        const int size = entry.Width == 0 ? 256 : entry.Width;
        sizes.push_back(size);
        EXPECT_EQ(entry.Height, entry.Width);
        EXPECT_EQ(entry.BitCount, 32);
        const std::string image = program.Bytes(MAKEINTRESOURCEW(entry.Id), RT_ICON);
        // Fatal, because the header copy below reads from this image and needs its bytes to be
        // there.
        ASSERT_EQ(image.size(), entry.Bytes) << size;
        const bool png = image.compare(0, 8, "\x89PNG\r\n\x1a\n") == 0;
        EXPECT_EQ(png, size == 256) << size << " px: only the 256 px image is stored as PNG";
        if (!png) {
            // A bitmap of the entry's size, its height doubled for the mask.
            BITMAPINFOHEADER header{};
            std::memcpy(&header, image.data(), sizeof header);
            EXPECT_EQ(header.biWidth, size);
            EXPECT_EQ(header.biHeight, 2 * size);
        }
    }
    EXPECT_EQ(sizes, (std::vector<int>{16, 20, 24, 32, 40, 48, 64, 256}));
}

TEST_P(ResourcesTest, ManifestAsksForLongPathsAndTheWindowForItsDpi) {
    const Resources program(Beside(GetParam().file));
    ASSERT_TRUE(program.Loaded());
    const std::string manifest = program.Bytes(MAKEINTRESOURCEW(1), RT_MANIFEST);
    ASSERT_FALSE(manifest.empty()) << "no manifest";
    // Plain text search, so the namespace and the spelling of the attributes count as well as the
    // value.
    EXPECT_NE(manifest.find("<longPathAware xmlns=\"http://schemas.microsoft.com/SMI/2016/WindowsSettings\">true<"),
              std::string::npos);
    EXPECT_NE(manifest.find("level=\"asInvoker\" uiAccess=\"false\""), std::string::npos);
    const bool dpiAware =
        manifest.find("<dpiAwareness xmlns=\"http://schemas.microsoft.com/SMI/2016/WindowsSettings\">PerMonitorV2<") !=
        std::string::npos;
    EXPECT_EQ(dpiAware, GetParam().window);
    const bool commonControls = manifest.find("name=\"Microsoft.Windows.Common-Controls\" version=\"6.0.0.0\"") !=
                                std::string::npos;
    EXPECT_EQ(commonControls, GetParam().window);
}

TEST_P(ResourcesTest, VersionBlockNamesTheProgramItsMakerAndItsCopyright) {
    const fs::path file = Beside(GetParam().file);
    EXPECT_EQ(VersionString(file, L"CompanyName"), "Kestrune");
    EXPECT_EQ(VersionString(file, L"LegalCopyright"), "Copyright \u00A9 2026 Kestrune");
    EXPECT_EQ(VersionString(file, L"FileDescription"), GetParam().description);
    EXPECT_EQ(VersionString(file, L"ProductName"), "Kestrune Lumaris Convertor");
    EXPECT_EQ(VersionString(file, L"OriginalFilename"), std::string(GetParam().name) + ".exe");
    EXPECT_EQ(VersionString(file, L"FileVersion"), "1.3.0.0");
    EXPECT_EQ(VersionString(file, L"ProductVersion"), "1.0.0.0");
}

INSTANTIATE_TEST_SUITE_P(
    Programs, ResourcesTest,
    testing::Values(ProgramRow{L"lumaris-convertor.exe", "lumaris-convertor", "P\u0159evodn\u00EDk animac\u00ED GIF", true},
                    ProgramRow{L"lumaris-convert.exe", "lumaris-convert",
                               "P\u0159evodn\u00EDk animac\u00ED GIF z p\u0159\u00EDkazov\u00E9 \u0159\u00E1dky", false}),
    [](const testing::TestParamInfo<ProgramRow>& info) {
        // GoogleTest accepts letters, digits and underscores in a parameter's name, so
        // "lumaris-convertor" becomes "lumaris_convertor".
        std::string name = info.param.name;
        for (char& c : name) {
            if (c == '-') c = '_';
        }
        return name;
    });

}  // namespace
