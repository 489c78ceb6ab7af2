// lumaris-convertor.exe at 96, 120 and 144 pixels per inch: the client area
// and every control's rectangle are main.ui's scaled as the original toolkit
// scales a form (MulDiv, a rectangle's size the distance between its scaled
// edges), and WM_DPICHANGED lays the form out again in the suggested frame.
// The DPI is the user's setting, HKCU\Control Panel\Desktop LogPixels, which
// a program reads when it starts; each test sets it for the program it starts
// and puts the old value back.
#include "ProgramDriver.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "FormLayout.h"
#include "Slots.h"
#include "TestSupport.h"

namespace lumaris::test {
namespace {

namespace fs = std::filesystem;

// The tests read the program's rectangles in its own pixels, as a program
// that is itself aware of the DPI does.
// (Wine makes every process aware unless told otherwise; then the call fails.)
const bool DpiAware =
    SetProcessDpiAwarenessContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2) != FALSE ||
    GetAwarenessFromDpiAwarenessContext(GetThreadDpiAwarenessContext()) != DPI_AWARENESS_UNAWARE;

constexpr const wchar_t* DesktopKey = L"Control Panel\\Desktop";

std::optional<DWORD> LogPixels() {
    DWORD value = 0;
    DWORD size = sizeof value;
    if (RegGetValueW(HKEY_CURRENT_USER, DesktopKey, L"LogPixels", RRF_RT_REG_DWORD, nullptr, &value, &size) !=
        ERROR_SUCCESS) {
        return std::nullopt;
    }
    return value;
}

void SetLogPixels(std::optional<DWORD> value) {
    HKEY key = nullptr;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, DesktopKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr) !=
        ERROR_SUCCESS) {
        return;
    }
    if (value) {
        RegSetValueExW(key, L"LogPixels", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&*value), sizeof *value);
    } else {
        RegDeleteValueW(key, L"LogPixels");
    }
    RegCloseKey(key);
}

// The DPI the programs started while it lives see; the user's own setting
// comes back when it goes, however the test ended.
class ScreenDpi {
public:
    explicit ScreenDpi(DWORD dpi) : before_(LogPixels()) { SetLogPixels(dpi); }
    ~ScreenDpi() { SetLogPixels(before_); }
    ScreenDpi(const ScreenDpi&) = delete;
    ScreenDpi& operator=(const ScreenDpi&) = delete;

private:
    std::optional<DWORD> before_;
};

RECT Scaled(const DesignedControl& control, int dpi) {
    const int left = MulDiv(control.Left, dpi, 96);
    const int top = MulDiv(control.Top, dpi, 96);
    return {left, top, MulDiv(control.Left + control.Width, dpi, 96), MulDiv(control.Top + control.Height, dpi, 96)};
}

std::string Describe(const RECT& rect) {
    return std::to_string(rect.left) + "," + std::to_string(rect.top) + " " + std::to_string(rect.right - rect.left) +
           " x " + std::to_string(rect.bottom - rect.top);
}

void ExpectTheFormAt(const Program& program, const DesignedForm& form, int dpi) {
    for (const DesignedControl& control : form.Controls) {
        SCOPED_TRACE(control.Name);
        HWND window = program.Control(control.Name);
        ASSERT_NE(window, nullptr);
        EXPECT_EQ(Describe(RectInParent(window)), Describe(Scaled(control, dpi)));
    }
}

struct DpiRow {
    int dpi;
    int clientWidth;  // 624 x 586 at 96, as MulDiv rounds
    int clientHeight;
};

void PrintTo(const DpiRow& row, std::ostream* os) { *os << row.dpi; }

class DpiTest : public testing::TestWithParam<DpiRow> {};

TEST_P(DpiTest, LaysTheFormOutAtTheScreensDpi) {
    ASSERT_TRUE(DpiAware);
    const DpiRow row = GetParam();
    const DesignedForm form = ReadDesignedForm(MainUiPath());
    TempDir dir;
    ScreenDpi screenDpi(DWORD(row.dpi));
    Program program(dir.Path());

    RECT client{};
    GetClientRect(program.Main(), &client);
    EXPECT_EQ(client.right, row.clientWidth);
    EXPECT_EQ(client.bottom, row.clientHeight);
    ExpectTheFormAt(program, form, row.dpi);
    // The preview fills its whole scaled rectangle with its grey.
    HWND img = program.Control("img");
    RECT preview{};
    GetClientRect(img, &preview);
    for (const POINT corner : {POINT{0, 0}, POINT{preview.right - 1, preview.bottom - 1}}) {
        EXPECT_TRUE(WaitUntil([&] { return PixelAt(img, corner.x, corner.y) == RGB(170, 170, 170); },
                              std::chrono::milliseconds(3000)))
            << "the preview at " << corner.x << "," << corner.y;
    }

    // The frame round that client area, centred on the screen.
    RECT window{};
    GetWindowRect(program.Main(), &window);
    RECT frame{0, 0, row.clientWidth, row.clientHeight};
    AdjustWindowRectExForDpi(&frame, DWORD(GetWindowLongW(program.Main(), GWL_STYLE)), FALSE, 0, UINT(row.dpi));
    EXPECT_EQ(window.right - window.left, frame.right - frame.left);
    EXPECT_EQ(window.bottom - window.top, frame.bottom - frame.top);
    EXPECT_NEAR(window.left, GetSystemMetrics(SM_CXSCREEN) - window.right, 1);
    EXPECT_NEAR(window.top, GetSystemMetrics(SM_CYSCREEN) - window.bottom, 1);
    EXPECT_EQ(program.Close(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Dpi, DpiTest,
                         testing::Values(DpiRow{96, 624, 586}, DpiRow{120, 780, 733}, DpiRow{144, 936, 879}),
                         [](const testing::TestParamInfo<DpiRow>& info) { return std::to_string(info.param.dpi); });

BOOL CALLBACK FindPicture(HWND window, LPARAM found) {
    constexpr int PreviewPictureId = 3101;  // the pane's picture
    if (GetDlgCtrlID(window) != PreviewPictureId) return TRUE;
    *reinterpret_cast<HWND*>(found) = window;
    return FALSE;
}

// The width of the pick dialog's preview picture in a program started at dpi.
int PreviewPaneWidth(int dpi) {
    TempDir dir;
    ScreenDpi screenDpi{DWORD(dpi)};
    Program program(dir.Path());
    program.Click(program.PickButton(1));
    HWND dialog = program.WaitForWindow(L"#32770", L"Vyberte obr\u00E1zek pro " + Wide(std::string(SlotLabels[0])));
    if (dialog == nullptr) {
        ADD_FAILURE() << "no dialog at " << dpi;
        return 0;
    }
    HWND picture = nullptr;
    WaitUntil([&] {
        EnumChildWindows(dialog, FindPicture, LPARAM(&picture));
        return picture != nullptr;
    });
    RECT box{};
    if (picture != nullptr) GetClientRect(picture, &box);
    program.Click(GetDlgItem(dialog, IDCANCEL));
    WaitUntil([&] { return !IsWindow(dialog); });
    EXPECT_EQ(program.Close(), 0u);
    return box.right;
}

// The pane is laid out in dialog units, which grow with the dialog's font.
TEST(DpiPaneTest, PickDialogsPreviewGrowsWithTheDpi) {
    ASSERT_TRUE(DpiAware);
    const int at96 = PreviewPaneWidth(96);
    const int at144 = PreviewPaneWidth(144);
    ASSERT_GT(at96, 100);
    EXPECT_GE(at144 * 100, at96 * 140) << at96 << " px at 96 DPI, " << at144 << " at 144";
    EXPECT_LE(at144 * 100, at96 * 160) << at96 << " px at 96 DPI, " << at144 << " at 144";
}

// The system tells a window moved to a screen of another DPI with
// WM_DPICHANGED and the frame it suggests; the message is sent here as the
// system sends it, the rectangle in the program's own memory.
TEST(DpiChangeTest, LaysTheFormOutAgainInTheSuggestedFrame) {
    ASSERT_TRUE(DpiAware);
    const DesignedForm form = ReadDesignedForm(MainUiPath());
    TempDir dir;
    Program program(dir.Path());
    RECT designed{};
    GetClientRect(program.Main(), &designed);
    ASSERT_EQ(designed.right, 624) << "the program starts at 96 DPI";

    RECT frame{0, 0, 936, 879};
    const DWORD style = DWORD(GetWindowLongW(program.Main(), GWL_STYLE));
    AdjustWindowRectExForDpi(&frame, style, FALSE, 0, 144);
    OffsetRect(&frame, 40 - frame.left, 30 - frame.top);

    DWORD processId = 0;
    GetWindowThreadProcessId(program.Main(), &processId);
    HANDLE process = OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_WRITE, FALSE, processId);
    ASSERT_NE(process, nullptr);
    void* remote = VirtualAllocEx(process, nullptr, sizeof frame, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
    ASSERT_NE(remote, nullptr);
    SIZE_T written = 0;
    ASSERT_TRUE(WriteProcessMemory(process, remote, &frame, sizeof frame, &written));
    DWORD_PTR result = 0;
    EXPECT_TRUE(SendMessageTimeoutW(program.Main(), WM_DPICHANGED, MAKEWPARAM(144, 144), LPARAM(remote), SMTO_NORMAL,
                                    UINT(WaitLimit.count()), &result));
    VirtualFreeEx(process, remote, 0, MEM_RELEASE);
    CloseHandle(process);

    RECT window{};
    GetWindowRect(program.Main(), &window);
    EXPECT_EQ(Describe(window), Describe(frame));
    // The frame of 144 DPI round a client area of 96 DPI's frame: the client
    // area may differ from 936 x 879 by the frames' difference, and the
    // anchored controls follow it; the others sit where main.ui puts them.
    RECT client{};
    GetClientRect(program.Main(), &client);
    const int growX = client.right - 936;
    const int growY = client.bottom - 879;
    for (const DesignedControl& control : form.Controls) {
        SCOPED_TRACE(control.Name);
        RECT expected = Scaled(control, 144);
        if (control.Anchored("akRight") && control.Anchored("akLeft")) expected.right += growX;
        else if (control.Anchored("akRight")) OffsetRect(&expected, growX, 0);
        if (control.Anchored("akBottom") && control.Anchored("akTop")) expected.bottom += growY;
        else if (control.Anchored("akBottom")) OffsetRect(&expected, 0, growY);
        EXPECT_EQ(Describe(RectInParent(program.Control(control.Name))), Describe(expected));
    }
    EXPECT_EQ(program.Close(), 0u);
}

}  // namespace
}  // namespace lumaris::test
