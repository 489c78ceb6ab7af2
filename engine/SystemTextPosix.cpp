// POSIX error texts and the executable's path; no ANSI code page.
#include <cstring>

#include "SystemText.h"

namespace lumaris {

std::string SystemErrorText(int code) {
    return TrimSystemErrorText(std::strerror(code));
}

std::filesystem::path ExecutablePath() {
    std::error_code error;
    std::filesystem::path path = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) return std::filesystem::current_path() / "lumaris";
    return path;
}

unsigned AnsiCodePage() {
    return 0;
}

}  // namespace lumaris
