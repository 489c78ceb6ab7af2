// The new files a writer makes beside the final ones, as their names tell of
// their writers, and the sweep that removes those a run ended by force left.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace lumaris {

// This machine's name as new files carry it: the host name, with every
// character but letters, digits, "-", "." and "_" made "_"; "unknown" when the
// system gives none. On POSIX, for a process in a PID namespace of its own (a
// container's), ".pidns<the namespace's inode>" follows, since process ids
// there repeat those outside.
std::string ThisMachineName();
// That name made from the system's host name; shared by both platforms.
std::string MachineNameFrom(std::string hostName);

// The name of a new file for the file at final (a full name), beside it:
// ".<final>.lumaris-<machine>-<process>-<n>.tmp", where final is a run's file
// (12_3.bmp, liste.txt), machine is ThisMachineName() of the writer's, process
// its process id, with "w" in front for a Windows process (under Wine too, whose
// ids are not the host's), and n counts the process's files. Hidden, so that
// two programs never choose the same name and a later run can tell whether
// its writer is gone.
std::filesystem::path::string_type NewUnfinishedFileName(const std::filesystem::path::string_type& final);

// What such a name tells of its writer.
struct UnfinishedFile {
    std::string Machine;
    bool Windows = false;
    std::uint64_t Process = 0;
};
// Nothing when the name is not exactly such a name.
std::optional<UnfinishedFile> ParseUnfinishedFileName(std::string_view name);

// Whether this system's process of that id has ended (or never was).
bool ProcessHasEnded(std::uint64_t process);

// Removes from a folder the new files that a run ended by force (killed, a power
// cut) left behind, once the folder is held: a file of this machine and system
// when its process has ended, one of another machine (or the other system on
// this one) only when heldAcrossMachines, the folder's lock file being held.
// Everything else stays; errors are passed over.
void RemoveUnfinishedFiles(const std::filesystem::path& folder, bool heldAcrossMachines);

}  // namespace lumaris
