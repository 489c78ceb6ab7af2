// Windows writers as new files' names tell of them: the DNS host name and
// the process id, with "w" in front.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <atomic>
#include <iterator>

#include "SystemText.h"
#include "UnfinishedFiles.h"

namespace lumaris {

namespace {

// Numbers the new files of this process; the process id tells two programs apart.
std::atomic<unsigned> newFileCounter{0};

}  // namespace

std::string ThisMachineName() {
    static const std::string name = [] {
        wchar_t host[256] = {};
        DWORD length = DWORD(std::size(host));
        if (!GetComputerNameExW(ComputerNameDnsHostname, host, &length)) length = 0;
        return MachineNameFrom(Utf8FromWide(host, int(length)));
    }();
    return name;
}

bool ProcessHasEnded(std::uint64_t process) {
    // 0 is the idle process's, no program's.
    if (process == 0 || process > 0xFFFFFFFFu) return true;
    HANDLE handle = OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, DWORD(process));
    if (handle == nullptr) return GetLastError() == ERROR_INVALID_PARAMETER;  // denied: it is there
    const bool ended = WaitForSingleObject(handle, 0) == WAIT_OBJECT_0;
    CloseHandle(handle);
    return ended;
}

std::wstring NewUnfinishedFileName(const std::wstring& full) {
    static const std::wstring mark = (PathFromUtf8(".lumaris-" + ThisMachineName() + "-w")).native();
    const std::size_t slash = full.find_last_of(L"\\/");
    const std::size_t nameStart = slash == std::wstring::npos ? 0 : slash + 1;
    std::wstring name = full.substr(0, nameStart);
    name += L'.';
    name.append(full, nameStart, std::wstring::npos);
    name += mark;
    name += std::to_wstring(GetCurrentProcessId());
    name += L'-';
    name += std::to_wstring(++newFileCounter);
    name += L".tmp";
    return name;
}

}  // namespace lumaris
