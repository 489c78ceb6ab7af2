// Poses the window for docs/window-windows.png: every slot picked with a GIF of
// the given folder, Convert clicked, and the program held still once the run
// has reached the given progress position, until the screen has been captured.
//   lumaris-window-shot.exe GIF_FOLDER POSITION READY_FILE GO_ON_FILE
// Prints the main window's rectangle on the screen (left top width height)
// when it is ready, then waits for GO_ON_FILE, lets the run end and closes.
#include "ProgramDriver.h"

#include <commctrl.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "Slots.h"
#include "TestSupport.h"

namespace fs = std::filesystem;
using namespace lumaris;
using namespace lumaris::test;

int wmain(int argc, wchar_t** argv) {
    if (argc != 5) {
        std::fprintf(stderr, "usage: lumaris-window-shot.exe GIF_FOLDER POSITION READY_FILE GO_ON_FILE\n");
        return 2;
    }
    const fs::path gifs = argv[1];
    const int position = std::stoi(argv[2]);
    const fs::path ready = argv[3];
    const fs::path goOn = argv[4];

    TempDir dir;
    Program program(dir.Path());
    for (int order = 1; order <= SlotCount; ++order) {
        wchar_t name[32];
        std::swprintf(name, 32, L"sprite%02d.gif", order);
        program.Drop(program.Edit(order), {(gifs / name).native()});
    }
    HWND bar = program.Control("ProgressBar");
    program.Click(program.Convert());
    if (!WaitUntil([&] { return SendMessageW(bar, PBM_GETPOS, 0, 0) >= position; })) {
        std::fprintf(stderr, "lumaris-window-shot: the run did not reach %d\n", position);
        return 1;
    }
    program.Freeze();
    RECT window{};
    GetWindowRect(program.Main(), &window);
    std::printf("%ld %ld %ld %ld\n", window.left, window.top, window.right - window.left, window.bottom - window.top);
    std::fflush(stdout);
    WriteText(ready, "");
    const bool captured = WaitUntil([&] { return fs::exists(goOn); }, std::chrono::milliseconds(120000));
    program.Thaw();
    WaitUntil([&] { return IsWindowEnabled(program.Convert()) != FALSE; });
    return program.Close() == 0 && captured ? 0 : 1;
}
