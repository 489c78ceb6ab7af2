// Times the window's Convert against lumaris-convert on the same batch, in
// turns: the window shown on whatever display Qt is given (the script runs it
// under Xvfb), its slots filled, Convert clicked, until the run has ended;
// then the command-line tool on the same picks. Every run writes into an empty
// folder, the file system's data written to the disk first. Prints each turn's
// two wall-clock times, with the CPU time, page faults and waits (voluntary
// switches) of each, and the medians.
//   lumaris-window-run WORK_FOLDER RUNS LUMARIS_CONVERT SLOT=FILE...
// SLOT is a slot's order (1 to 22), FILE an absolute path.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QSettings>
#include <QLineEdit>
#include <QPushButton>
#include <QWindow>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "main.h"

namespace {

using Clock = std::chrono::steady_clock;

// The window with its executable, and so its Export folder, in the work folder.
// Its boxes are not shown: the report after a run (the sprites leave frames
// unused) would wait for a click; an error ends the program.
class TimedForm : public TForm1 {
public:
    explicit TimedForm(const std::filesystem::path& folder) : exeName_(folder / "lumaris-convertor") {}
    std::filesystem::path ExeName() override { return exeName_; }

protected:
    void ShowBox(TBoxIcon icon, const std::string& text) override {
        if (icon != TBoxIcon::Error) return;
        std::fprintf(stderr, "lumaris-window-run: the window's run failed: %s\n", text.c_str());
        std::exit(1);
    }

private:
    std::filesystem::path exeName_;
};

double Milliseconds(Clock::duration duration) {
    return std::chrono::duration<double, std::milli>(duration).count();
}

// What a run cost beside its wall-clock time: CPU time in milliseconds, page
// faults, and the times it waited (switches it gave up the core for).
struct Usage {
    double User = 0;
    double System = 0;
    long Faults = 0;
    long Waits = 0;
};

double Milliseconds(const timeval& time) {
    return double(time.tv_sec) * 1000 + double(time.tv_usec) / 1000;
}

Usage operator-(const rusage& after, const rusage& before) {
    return {Milliseconds(after.ru_utime) - Milliseconds(before.ru_utime),
            Milliseconds(after.ru_stime) - Milliseconds(before.ru_stime), after.ru_minflt - before.ru_minflt,
            after.ru_nvcsw - before.ru_nvcsw};
}

rusage OwnUsage() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return usage;
}

// The data of the runs before, and of other programs, written to the disk,
// so that neither side starts while the kernel is still writing out the
// other's files.
void SyncFileSystem(const std::filesystem::path& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::syncfs(fd);
        ::close(fd);
    }
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// The command-line tool's whole run, from its start to its end, as the shell would see it.
double TimeCommandLine(const std::vector<std::string>& arguments, Usage& used) {
    std::vector<char*> argv;
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    const Clock::time_point start = Clock::now();
    const pid_t child = ::fork();
    if (child == 0) {
        // Its notes on unused frames, like the window's report box, are not shown.
        if (const int none = ::open("/dev/null", O_WRONLY); none >= 0) ::dup2(none, STDERR_FILENO);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    int status = 0;
    rusage usage{};
    ::wait4(child, &status, 0, &usage);
    used = usage - rusage{};
    const double elapsed = Milliseconds(Clock::now() - start);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "lumaris-window-run: %s failed\n", argv[0]);
        std::exit(1);
    }
    return elapsed;
}

}  // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    if (argc < 5) {
        std::fprintf(stderr, "usage: %s WORK_FOLDER RUNS LUMARIS_CONVERT SLOT=FILE...\n", argv[0]);
        return 2;
    }
    const std::filesystem::path work = std::filesystem::absolute(argv[1]);
    const int runs = std::stoi(argv[2]);
    const std::filesystem::path cliExport = work / "cli";
    std::vector<std::string> cli{argv[3], "--quiet", "--export-dir", cliExport.string()};

    // The window's settings in the work folder: no pick or folder the user's
    // own window remembers comes into the runs, and the user's stay as they are.
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, QString::fromStdString((work / "settings").string()));
    TimedForm form(work);
    form.show();
    while (form.windowHandle() == nullptr || !form.windowHandle()->isExposed()) QApplication::processEvents();
    for (int i = 4; i < argc; ++i) {
        const std::string pick = argv[i];
        const std::size_t equals = pick.find('=');
        const int order = std::stoi(pick.substr(0, equals));
        form.findChild<QLineEdit*>(QStringLiteral("Edit%1").arg(order))
            ->setText(QString::fromStdString(pick.substr(equals + 1)));
        cli.push_back(pick);
    }
    QPushButton* convert = form.findChild<QPushButton*>(QStringLiteral("Button1"));
    const std::filesystem::path windowExport = work / "Export";

    std::vector<double> windowTimes;
    std::vector<double> cliTimes;
    std::vector<Usage> windowUse;
    std::vector<Usage> cliUse;
    std::printf("%4s %10s %7s %6s %7s %6s %10s %7s %6s %7s %6s\n", "run", "window ms", "user", "sys", "faults",
                "waits", "cli ms", "user", "sys", "faults", "waits");
    const auto print = [](double wall, const Usage& use) {
        std::printf(" %10.1f %7.0f %6.0f %7ld %6ld", wall, use.User, use.System, use.Faults, use.Waits);
    };
    for (int run = 0; run < runs; ++run) {
        std::filesystem::remove_all(windowExport);
        SyncFileSystem(work);
        QApplication::processEvents();
        // The click's handler is the whole run: it returns when the run has ended.
        const rusage before = OwnUsage();
        const Clock::time_point start = Clock::now();
        convert->click();
        windowTimes.push_back(Milliseconds(Clock::now() - start));
        windowUse.push_back(OwnUsage() - before);
        if (!std::filesystem::exists(windowExport / "liste.txt")) {
            std::fprintf(stderr, "lumaris-window-run: the window's run did not end with liste.txt\n");
            return 1;
        }
        std::filesystem::remove_all(cliExport);
        SyncFileSystem(work);
        cliUse.emplace_back();
        cliTimes.push_back(TimeCommandLine(cli, cliUse.back()));
        std::printf("%4d", run + 1);
        print(windowTimes.back(), windowUse.back());
        print(cliTimes.back(), cliUse.back());
        std::printf("\n");
    }
    const auto medianUse = [](const std::vector<Usage>& uses) {
        std::vector<double> user, system, faults, waits;
        for (const Usage& use : uses) {
            user.push_back(use.User);
            system.push_back(use.System);
            faults.push_back(double(use.Faults));
            waits.push_back(double(use.Waits));
        }
        return Usage{Median(user), Median(system), long(Median(faults)), long(Median(waits))};
    };
    const double window = Median(windowTimes);
    const double commandLine = Median(cliTimes);
    std::printf("median");
    print(window, medianUse(windowUse));
    print(commandLine, medianUse(cliUse));
    std::printf("\n   window / command line = %.2f\n", window / commandLine);
    return 0;
}
