// POSIX signals: the handler removes the published files and ends the
// program as the signal would.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <csignal>

#include "Interrupts.h"

namespace lumaris {

namespace {

// The names published, for the signal handler: each points into its owner's
// own string for as long as the file may exist.
std::atomic<const PublishedName*> fileBeingWritten{nullptr};
std::atomic<const PublishedName*> folderLockFile{nullptr};
static_assert(std::atomic<const PublishedName*>::is_always_lock_free, "read by a signal handler");

extern "C" void EndOnInterrupt(int signal) {
    if (const PublishedName* name = fileBeingWritten.load()) ::unlinkat(name->Folder, name->Name, 0);
    if (const PublishedName* name = folderLockFile.load()) ::unlinkat(name->Folder, name->Name, 0);
    // Installed with SA_RESETHAND and SA_NODEFER: the signal's own action now ends the program.
    ::raise(signal);
}

}  // namespace

bool PublishFileBeingWritten(const PublishedName* name) noexcept {
    const PublishedName* none = nullptr;
    return fileBeingWritten.compare_exchange_strong(none, name);
}

void WithdrawFileBeingWritten() noexcept {
    fileBeingWritten.store(nullptr);
}

void PublishFolderLockFile(const PublishedName* name) noexcept {
    folderLockFile.store(name);
}

namespace {

// Takes over a signal whose action ends the program, unless it is ignored
// from the start (nohup, a background job), which it stays; onlyFromDefault:
// also leaves it to a handler already there (a sanitizer's for a crash).
void EndOnSignal(int signal, const struct sigaction& action, bool onlyFromDefault) {
    struct sigaction current {};
    if (::sigaction(signal, nullptr, &current) != 0 || current.sa_handler == SIG_IGN) return;
    if (onlyFromDefault && ((current.sa_flags & SA_SIGINFO) != 0 || current.sa_handler != SIG_DFL)) return;
    ::sigaction(signal, &action, nullptr);
}

}  // namespace

void InstallInterruptHandlers() {
    ::signal(SIGXFSZ, SIG_IGN);
    struct sigaction action {};
    action.sa_handler = EndOnInterrupt;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESETHAND | SA_NODEFER;
    // Every signal sent to end the program, or whose default action ends it.
    for (int signal : {SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGUSR1, SIGUSR2, SIGPIPE, SIGALRM, SIGXCPU, SIGVTALRM,
                       SIGPROF, SIGIO, SIGPWR, SIGSTKFLT}) {
        EndOnSignal(signal, action, false);
    }
    for (int signal = SIGRTMIN; signal <= SIGRTMAX; ++signal) EndOnSignal(signal, action, false);
    // A crash too, where nothing else reports it.
    for (int signal : {SIGABRT, SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGTRAP, SIGSYS}) EndOnSignal(signal, action, true);
}

}  // namespace lumaris
