// lumaris-hold-folder FOLDER: holds an export folder as a run does, says
// "held" on stdout, and lets it go when stdin ends; for the checks of runs of
// the other system (Linux and Wine, two Wine servers) into one folder.
#include <cstdio>
#include <exception>

#include "Errors.h"
#include "FolderLock.h"
#include "SystemText.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: lumaris-hold-folder FOLDER\n");
        return 2;
    }
    try {
        lumaris::ExportFolderLock held(lumaris::PathFromUtf8(argv[1]));
        std::puts("held");
        std::fflush(stdout);
        while (std::getchar() != EOF) {
        }
    } catch (const std::exception& error) {
        std::fprintf(stderr, "lumaris-hold-folder: %s\n", error.what());
        return 1;
    }
    return 0;
}
