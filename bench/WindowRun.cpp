// Times the window's Convert against lumaris-convert on the same batch, in
// turns: the window shown on whatever display Qt is given (the script runs it
// under Xvfb), its slots filled, Convert clicked, until the run has ended;
// then the command-line tool on the same picks. Every run writes into an empty
// folder. Prints each turn's two wall-clock times and the medians.
//   lumaris-window-run WORK_FOLDER RUNS LUMARIS_CONVERT SLOT=FILE...
// SLOT is a slot's order (1 to 22), FILE an absolute path.
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QWindow>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "Platform.h"
#include "main.h"

namespace {

using Clock = std::chrono::steady_clock;

// The window with its executable, and so its Export folder, in the work folder.
class TimedForm : public TForm1 {
public:
    explicit TimedForm(const std::filesystem::path& folder) : exeName_(folder / "lumaris-convertor") {}
    std::filesystem::path ExeName() override { return exeName_; }

private:
    std::filesystem::path exeName_;
};

double Milliseconds(Clock::duration duration) {
    return std::chrono::duration<double, std::milli>(duration).count();
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// The command-line tool's whole run, from its start to its end, as the shell would see it.
double TimeCommandLine(const std::vector<std::string>& arguments) {
    std::vector<char*> argv;
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    const Clock::time_point start = Clock::now();
    const pid_t child = ::fork();
    if (child == 0) {
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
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
    std::printf("%4s %10s %10s\n", "run", "window ms", "cli ms");
    for (int run = 0; run < runs; ++run) {
        std::filesystem::remove_all(windowExport);
        QApplication::processEvents();
        // The click's handler is the whole run: it returns when the run has ended.
        const Clock::time_point start = Clock::now();
        convert->click();
        windowTimes.push_back(Milliseconds(Clock::now() - start));
        if (!std::filesystem::exists(windowExport / "liste.txt")) {
            std::fprintf(stderr, "lumaris-window-run: the window's run did not end with liste.txt\n");
            return 1;
        }
        std::filesystem::remove_all(cliExport);
        cliTimes.push_back(TimeCommandLine(cli));
        std::printf("%4d %10.1f %10.1f\n", run + 1, windowTimes.back(), cliTimes.back());
    }
    const double window = Median(windowTimes);
    const double commandLine = Median(cliTimes);
    std::printf("median %8.1f %10.1f   window / command line = %.2f\n", window, commandLine, window / commandLine);
    return 0;
}
