// Pictures whose mapping takes their one shape to far coordinates: some 300 records each take the
// world transform, the viewport's scale or a 16-bit metafile's window ten times further, then a
// shape through the origin is drawn with a pen 400 units wide (ellipse, arcs, pie, chord, rounded
// rectangle, curves, a stroked, widened or clipping path, a dashed line, a text, an EMF+ fill).
// The files are written by platform/win/fuzz/far-pictures.py (the seeds' generator), each read
// as drawport reads it and played onto a window's device in a process of its own, held to 1 GB
// of address space more than it starts with: each must end within the play's processor budget
// and say in its band what it left out; the same shapes without the far mapping draw their ink
// and say nothing; a path of 300,000 curves is drawn within the same bounds. So are texts of a
// million characters (plain, shaped, read right to left, with and without advances, in a path, at
// far places and in fonts of extreme sizes), many records of shaped lines and one record of a
// hundred thousand texts of one long string, and paths, dashes, regions and polygons of hundreds
// of thousands of parts: each draws, or says what it left out.
#include "platform/testing/quelm_test_support.h"
#include "platform/win/WinGdi.h"
#include "platform/win/WinMetafile.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <ctime>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace metafile_far_tests {

// The play's budget in the child, and the processor time a file may take in all (its reading,
// conversion and play; three times as long in the slower sanitizer build).
constexpr double kBudgetSeconds = 1.0;
constexpr double kFileSeconds = 4.0;
// A file named "...-default-budget..." is played with the budget drawport gives a play (some
// faults show only after the smaller budget has ended the play), and may take its time and 2 s.
constexpr double kDefaultBudgetSeconds = 6.0;
bool PlayedWithDefaultBudget(const std::string& name)
{
    return name.find("-default-budget") != std::string::npos;
}

double ProcessorSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + t.tv_nsec * 1e-9;
}

// A file read as drawport reads it (an enhanced metafile, else a 16-bit one converted) and played
// onto a device of a window's size; its band (what the reading and the play said) and its ink.
struct TPlayed {
    std::string band;
    int ink = 0;
};
TPlayed PlayFile(const std::string& path)
{
    TPlayed out;
    HENHMETAFILE emf = GetEnhMetaFileA(path.c_str());
    std::string converted;
    if (!emf) {
        HMETAFILE wmf = GetMetaFileA(path.c_str());
        if (!wmf)
            return TPlayed{"(not read)", 0};
        std::vector<BYTE> bits(GetMetaFileBitsEx(wmf, 0, nullptr));
        GetMetaFileBitsEx(wmf, UINT(bits.size()), bits.data());
        const METAFILEPICT size{MM_ANISOTROPIC, 27093, 20320, nullptr}; // 1024 x 768 pixels at 96 per inch
        emf = SetWinMetaFileBits(UINT(bits.size()), bits.data(), nullptr, &size);
        converted = EnhMetaFilePlayShortfall();
        DeleteMetaFile(wmf);
        if (!emf)
            return TPlayed{"(not converted) " + converted, 0};
    }
    DeviceContext window(1024, 768);
    const RECT rect{0, 0, 1024, 768};
    PlayEnhMetaFile(&window, emf, &rect);
    const std::string played = EnhMetaFilePlayShortfall();
    out.band = converted + (converted.empty() || played.empty() ? "" : " ") + played;
    DeleteEnhMetaFile(emf);
    const QImage image = window.Image()->convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            out.ink += (image.pixel(x, y) & 0xFFFFFF) != 0xFFFFFF;
    return out;
}

// The child: plays every file of $QUELM_FAR_PICTURES within 1 GB of address space more than it
// has now, and writes for each a line: name, processor seconds, ink, band. A line "start <name>"
// before each names the file it was at should it not end.
TEST(FarMappings, DISABLED_PlayEachFileInThisProcess)
{
    const char* folder = std::getenv("QUELM_FAR_PICTURES");
    ASSERT_NE(folder, nullptr);
    rlimit space{};
    getrlimit(RLIMIT_AS, &space);
    std::ifstream statm("/proc/self/statm");
    size_t pages = 0;
    statm >> pages;
    space.rlim_cur = rlim_t(pages * size_t(sysconf(_SC_PAGESIZE)) + (size_t(1) << 30));
    ASSERT_EQ(setrlimit(RLIMIT_AS, &space), 0);
    const QStringList names = QDir(folder).entryList(QDir::Files, QDir::Name);
    for (const QString& name : names) {
        std::printf("start %s\n", qPrintable(name));
        std::fflush(stdout);
        SetEnhMetaFilePlayBudget(PlayedWithDefaultBudget(name.toStdString()) ? kDefaultBudgetSeconds : kBudgetSeconds);
        const double before = ProcessorSeconds();
        const TPlayed played = PlayFile(QDir(folder).filePath(name).toStdString());
        std::printf("%s\t%.3f\t%d\t%s\n", qPrintable(name), ProcessorSeconds() - before, played.ink, played.band.c_str());
        std::fflush(stdout);
    }
}

struct TChildRun {
    std::string output;
    int status = 0;
    double seconds = 0; // processor time, user and system
};
// Runs the child test in a process of its own (held to 150 s of processor time, should it hang).
TChildRun RunChild(const std::string& folder)
{
    TChildRun run;
    int pipeEnds[2];
    if (pipe2(pipeEnds, O_CLOEXEC) != 0)
        return run;
    // (all made before the fork: the child calls only what is safe between a fork and an exec)
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    std::vector<std::string> arguments{self, "--gtest_also_run_disabled_tests",
                                       "--gtest_filter=FarMappings.DISABLED_PlayEachFileInThisProcess"};
    std::vector<std::string> environment{"QUELM_FAR_PICTURES=" + folder};
    for (char** e = environ; *e; ++e)
        if (std::string_view(*e).rfind("QUELM_FAR_PICTURES=", 0) != 0)
            environment.emplace_back(*e);
    const auto pointers = [](std::vector<std::string>& strings) {
        std::vector<char*> out;
        for (std::string& text : strings)
            out.push_back(text.data());
        out.push_back(nullptr);
        return out;
    };
    std::vector<char*> argv = pointers(arguments), envp = pointers(environment);
    const rlimit processor{150, 150};
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(pipeEnds[1], 1);
        setrlimit(RLIMIT_CPU, &processor);
        execve(argv[0], argv.data(), envp.data());
        _exit(127);
    }
    close(pipeEnds[1]);
    char buffer[4096];
    for (ssize_t n; (n = read(pipeEnds[0], buffer, sizeof buffer)) > 0;)
        run.output.append(buffer, size_t(n));
    close(pipeEnds[0]);
    rusage usage{};
    wait4(pid, &run.status, 0, &usage);
    run.seconds = double(usage.ru_utime.tv_sec) + usage.ru_utime.tv_usec * 1e-6 + double(usage.ru_stime.tv_sec) +
                  usage.ru_stime.tv_usec * 1e-6;
    return run;
}

TEST(FarMappings, EveryShapeEndsWithinTheBudgetAndSaysWhatItLeftOut)
{
    if (QStandardPaths::findExecutable("python3").isEmpty())
        GTEST_SKIP() << "python3 (which writes the pictures) is not installed";
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString script = QString::fromStdString(quelmtest::SourceDir() + "/platform/win/fuzz/far-pictures.py");
    ASSERT_EQ(QProcess::execute("python3", {script, folder.path()}), 0);
    const int files = int(QDir(folder.path()).entryList(QDir::Files).size());
    ASSERT_GT(files, 40);

    const TChildRun run = RunChild(folder.path().toStdString());
    ASSERT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0)
        << "the child ended with status " << run.status << " (a signal: " << (WIFSIGNALED(run.status) ? WTERMSIG(run.status) : 0)
        << ") after " << run.seconds << " s of the processor:\n"
        << run.output;
    std::map<std::string, std::pair<double, std::pair<int, std::string>>> played;
    std::istringstream lines(run.output);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream fields(line);
        std::string name, seconds, ink, band;
        if (std::getline(fields, name, '\t') && std::getline(fields, seconds, '\t') && std::getline(fields, ink, '\t')) {
            std::getline(fields, band);
            played[name] = {std::stod(seconds), {std::stoi(ink), band}};
        }
    }
    ASSERT_EQ(int(played.size()), files) << run.output;
    for (const auto& [name, result] : played) {
        const auto& [seconds, drawn] = result;
        const auto& [ink, band] = drawn;
        SCOPED_TRACE(name + ": " + band);
        // (the sanitizer build runs the same work several times slower)
        const double bound = (PlayedWithDefaultBudget(name) ? kDefaultBudgetSeconds + 2 : kFileSeconds) *
                             (quelmtest::Sanitized() ? 3 : 1);
        EXPECT_LT(seconds, bound) << "processor seconds";
        EXPECT_EQ(band.find("not enough memory"), std::string::npos);
        if (name.rfind("text-poly-shared", 0) == 0) {
            // a hundred thousand texts of 4,000 letters: those past the budget are left out, said
            EXPECT_GT(ink, 1000);
            EXPECT_NE(band.find("A record of 100000 texts asks for more work than a picture may take; "), std::string::npos);
        } else if (name.rfind("text-long-", 0) == 0) {
            // a text of a million characters, a few hundred of them on the page (all at one place
            // in one): drawn, nothing said (shaped or measured whole, it took seconds and hundreds
            // of megabytes; its letters' outlines in a path passed the budget and drew nothing); a
            // sanitized build places them slower and may reach the play's budget first, which is said
            EXPECT_GT(ink, 250);
            if (!(quelmtest::Sanitized() && band.find("asks for more work than a picture may take") != std::string::npos))
                EXPECT_EQ(band, "");
        } else if (name.rfind("text-many-lines-in-path", 0) == 0) {
            // the letters' outlines of 20,000 lines in one path: those past what a path may hold
            // are left out, said, and the rest stroked (each line added past it ran out of memory)
            EXPECT_GT(ink, 1000);
            EXPECT_NE(band.find("Texts in a path are cut where their letters' outlines hold as many points as a path may."),
                      std::string::npos);
        } else if (name.rfind("text-far-", 0) == 0 || name.rfind("text-extreme-", 0) == 0) {
            // (letters far beyond the page, or beneath it in a font held to four pages' height:
            // bounded in time and memory, nothing to see)
        } else if (name.rfind("text-", 0) == 0 || name.rfind("many-", 0) == 0) {
            // drawn within the budget, or what was left out is said
            EXPECT_TRUE(ink > 1000 || band.find("more work than a picture may take") != std::string::npos);
        } else if (name.find("-plain-") != std::string::npos) {
            // the shape as a picture draws it: its ink (a line of text's few), nothing said
            EXPECT_GT(ink, name.find("-text") != std::string::npos ? 50 : 1000);
            EXPECT_EQ(band, "");
        } else if (name == "emf-many-curves.emf") {
            // each curve flattened into fewer points (a million at full depth took 2.4 GB), said; a
            // sanitized build plays slower and may reach the play's budget first, which is said too
            const bool flattened = band.find("A path of 300000 curves is drawn with at most 16 points a curve.") != std::string::npos;
            const bool cutByBudget =
                quelmtest::Sanitized() && band.find("It asks for more work than a picture may take") != std::string::npos;
            EXPECT_TRUE(flattened || cutByBudget);
        } else if (name == "pen-wide-chord.emf") {
            // a pen held narrower than the mapping makes it leaves the page white: said
            EXPECT_NE(band.find("A pen "), std::string::npos);
            EXPECT_NE(band.find(" pixels wide is drawn 10000 pixels wide"), std::string::npos);
        } else if (name.rfind("emf-", 0) == 0) {
            // nothing under the far mapping is drawn, and the band says so
            EXPECT_NE(band.find("drawing record"), std::string::npos);
            EXPECT_NE(band.find("beyond a million million pixels"), std::string::npos);
        } else {
            EXPECT_NE(band.find("scales of the window were left out"), std::string::npos);
        }
    }
    std::printf("%d files in %.2f s of the processor\n", files, run.seconds);
}

} // namespace metafile_far_tests
