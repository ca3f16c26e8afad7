// The file part of a project delete, as quelmgui does it once the runs are gone from the
// database: one listing of the work folder, then every run file of the runs removed, with the
// progress heard every 256 files (scripts/bench-quelmgui-run-files.sh sets it beside find -delete).
//   run_files_bench make <work folder> <runs> <files per run>
//       makes "<RunID><ext>" for runs 1000.. (the kinds a run has, in turn) and, for every
//       hundredth run, a person's "<RunID>.csv" that no delete may take
//   run_files_bench delete <work folder> <runs>
//       deletes the run files of runs 1000..; prints the files kept (a person's), not removed and
//       in the folder after, and the processor seconds of the delete alone
#include "CommonUnits/GeneralUnits/QuelmFileUtils.h"

#include "platform/rtl/SysUtils.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <string>
#include <vector>

namespace {

double ProcessorSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

int Usage()
{
    std::fprintf(stderr, "usage: run_files_bench make <work folder> <runs> <files per run>\n"
                         "       run_files_bench delete <work folder> <runs>\n");
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 4)
        return Usage();
    const std::string mode = argv[1];
    const String work = FileNameFromOs(argv[2]);
    const long runs = std::strtol(argv[3], nullptr, 10);
    if (runs <= 0 || runs > 10000000)
        return Usage();
    // the work folder is the database's path without its extension
    SetDatabaseFileNameSource([work] { return work + ".vantor"; });
    if (mode == "make") {
        const long perRun = argc > 4 ? std::strtol(argv[4], nullptr, 10) : 4;
        if (perRun < 1 || perRun > 6)
            return Usage();
        ForceDirectories(work);
        for (long run = 1000; run < 1000 + runs; ++run) {
            const std::string id = std::to_string(run);
            for (long i = 0; i < perRun; ++i)
                std::ofstream(FileNameToOs(JoinPath(work, id + kRunFileExtensions[i])).SystemPath()) << "x\n";
            if (run % 100 == 0)
                std::ofstream(FileNameToOs(JoinPath(work, id + ".csv")).SystemPath()) << "a person's\n";
        }
        return 0;
    }
    if (mode != "delete")
        return Usage();
    std::vector<int> ids;
    for (long run = 1000; run < 1000 + runs; ++run)
        ids.push_back(static_cast<int>(run));
    size_t heard = 0;
    const double start = ProcessorSeconds();
    const TRunFilesDeleted deleted = DeleteRunsFiles(ReadRunFilesInFolder("No files are deleted"), ids,
                                                     [&heard](size_t, size_t) {
                                                         ++heard;
                                                         return true;
                                                     });
    const double seconds = ProcessorSeconds() - start;
    const std::vector<String> left = FindFiles(work, "*");
    std::printf("kept %zu not removed %zu in the folder after %zu progress calls %zu\n", deleted.kept.size(),
                deleted.left.size(), left.size(), heard);
    std::printf("processor seconds %.3f\n", seconds);
    return deleted.left.empty() && left.size() == deleted.kept.size() ? 0 : 1;
}
