// POSIX writers as new files' names tell of them: the host name and the
// process id.
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cstdint>

#include "UnfinishedFiles.h"

namespace lumaris {

namespace {

// Numbers the new files of this process; the process id tells two programs apart.
std::atomic<unsigned> newFileCounter{0};

// Read once: a process forked later shares it, and the writer's O_EXCL tells
// the two apart.
pid_t ProcessId() {
    static const pid_t id = ::getpid();
    return id;
}

}  // namespace

std::string ThisMachineName() {
    static const std::string name = [] {
        char host[256] = {};
        if (::gethostname(host, sizeof host - 1) != 0) host[0] = '\0';
        return MachineNameFrom(host);
    }();
    return name;
}

bool ProcessHasEnded(std::uint64_t process) {
    // An id no process can have has no process; kill(0) and kill(-1) would
    // ask about groups.
    if (process == 0 || process > std::uint64_t(INT32_MAX)) return true;
    return ::kill(pid_t(process), 0) != 0 && errno == ESRCH;
}

std::string NewUnfinishedFileName(const std::string& full) {
    static const std::string mark = ".lumaris-" + ThisMachineName() + "-";
    const std::size_t slash = full.rfind('/');
    const std::size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    // Room for two numbers of up to 11 characters and the "-" between them.
    char number[24];
    char* end = std::to_chars(number, number + 11, ProcessId()).ptr;
    *end++ = '-';
    end = std::to_chars(end, end + 11, ++newFileCounter).ptr;
    std::string name;
    name.reserve(full.size() + 1 + mark.size() + std::size_t(end - number) + 4);
    name.append(full, 0, nameStart);
    name += '.';
    name.append(full, nameStart, std::string::npos);
    name += mark;
    name.append(number, end);
    name += ".tmp";
    return name;
}

}  // namespace lumaris
