// POSIX writers as new files' names tell of them: the host name and the
// process id.
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cstdint>
#include <string_view>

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

// The inode of the initial PID namespace, the one every process not in a
// container shares: fixed by the kernel.
constexpr std::string_view InitialPidNamespace = "pid:[4026531836]";

// ".pidns<inode>" for a process in a PID namespace of its own (a
// container's), whose ids repeat those of other namespaces; "" otherwise.
std::string PidNamespaceMark() {
    char link[64] = {};
    const ssize_t length = ::readlink("/proc/self/ns/pid", link, sizeof link - 1);
    if (length <= 0) return "";
    const std::string_view text(link, std::size_t(length));
    if (text == InitialPidNamespace || !text.starts_with("pid:[") || !text.ends_with("]")) return "";
    return ".pidns" + std::string(text.substr(5, text.size() - 6));
}

}  // namespace

std::string ThisMachineName() {
    // A process id tells a writer apart only within its PID namespace: one
    // of another namespace is judged as another machine's.
    static const std::string name = [] {
        char host[256] = {};
        if (::gethostname(host, sizeof host - 1) != 0) host[0] = '\0';
        return MachineNameFrom(host + PidNamespaceMark());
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
