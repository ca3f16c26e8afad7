// The memory a file takes in grid_demo, judged as the system counts it: the program is started
// on the file from the command line as a person starts it, and its peak resident memory is the
// kernel's count for that process alone (wait4), beside the same program on a file of one field.
// And the window a file opens in, judged by the same program on the plain paths.
#include "platform/testing/quelm_test_locations.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern char** environ;

namespace fs = std::filesystem;

namespace {

struct DemoRun {
    int exitStatus = -1;
    long peakKb = 0;
    uintmax_t pictureBytes = 0;
};

// grid_demo --screenshot <picture> <file> on the offscreen platform (the window shown with the
// file opened, then saved as a picture): its exit status, peak memory and the picture's size.
DemoRun RunDemoOnFile(const fs::path& file, const fs::path& folder, const std::string& extraEnv = {},
                      const std::string& pictureName = {})
{
    DemoRun run;
    const fs::path picture = folder / ((pictureName.empty() ? file.stem().string() : pictureName) + ".png");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    std::vector<std::string> env = {"QT_QPA_PLATFORM=offscreen", "HOME=" + folder.string()};
    for (char** e = environ; *e; ++e)
        if (std::string(*e).rfind("QT_QPA_PLATFORM=", 0) != 0 && std::string(*e).rfind("HOME=", 0) != 0)
            env.emplace_back(*e);
    if (!extraEnv.empty())
        env.push_back(extraEnv);
    std::vector<char*> envp;
    for (std::string& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string program = GRID_DEMO_PROGRAM, shot = "--screenshot", picturePath = picture.string(),
                name = file.string();
    char* argv[] = {program.data(), shot.data(), picturePath.data(), name.data(), nullptr};
    pid_t pid = 0;
    const int started = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (started != 0)
        return run;
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid)
        return run;
    run.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    run.peakKb = usage.ru_maxrss;
    std::error_code error;
    run.pictureBytes = fs::file_size(picture, error);
    return run;
}

// The window grid_demo opens on the file is the same picture, byte for byte, as the one it opens
// on the plain paths.
void ExpectTheWindowOfThePlainPaths(const fs::path& file, const fs::path& folder)
{
    const DemoRun fast = RunDemoOnFile(file, folder, {}, "fast");
    const DemoRun plain = RunDemoOnFile(file, folder, "QUELM_PLAIN_PATHS=1", "plain");
    ASSERT_EQ(fast.exitStatus, 0);
    ASSERT_EQ(plain.exitStatus, 0);
    const auto read = [&](const char* name) {
        std::ifstream in(folder / (std::string(name) + ".png"), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    const std::string fastPicture = read("fast");
    EXPECT_GT(fastPicture.size(), 0u);
    EXPECT_TRUE(fastPicture == read("plain")) << "the windows differ";
}

} // namespace

// A CSV file of 2,000,000 fields (about 16 MB) opens within four times its size of memory beyond
// what the program takes for a file of one field (with a small margin for the toolkit), whatever
// its shape: one record, one under a line of titles, or a few dozen lines of very wide records,
// also where a third of their fields run over two lines (the file's lines are then many more than
// its records, and the rows the grid first takes for them many more than it keeps). The texts lie
// in one block, not in an object per column.
TEST(GridDemoMemory, AWideFileOfTwoMillionFieldsOpensWithinAboutFourTimesItsSize)
{
#if defined(__SANITIZE_ADDRESS__)
    return; // the checking build's memory is the sanitizer's; the normal build runs this
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    return; // (as above)
#endif
#endif
    const fs::path folder = fs::temp_directory_path() / ("grid-demo-memory-" + std::to_string(getpid()));
    fs::create_directories(folder);
    const fs::path small = folder / "one.csv", wide = folder / "wide.csv";
    std::ofstream(small) << "Zürich\n";
    const DemoRun base = RunDemoOnFile(small, folder);
    ASSERT_EQ(base.exitStatus, 0);
    const struct {
        const char* name;
        bool titled;
        int lines;
        bool twoLineFields;
    } shapes[] = {{"one line", false, 1, false},
                  {"one line under a line of titles", true, 1, false},
                  {"ten lines", false, 10, false},
                  {"forty lines", false, 40, false},
                  {"ten lines, a third of the fields over two lines", false, 10, true}};
    for (const auto& shape : shapes) {
        SCOPED_TRACE(shape.name);
        {
            const int fields = 2000000 / shape.lines;
            std::string lines;
            lines.reserve(32u << 20);
            if (shape.titled) {
                for (int i = 0; i < fields; ++i)
                    lines += (i ? ",c" : "c") + std::to_string(i);
                lines += '\n';
            }
            const size_t data = lines.size();
            unsigned value = 12345;
            for (int line = 0; line < shape.lines; ++line) {
                for (int i = 0; i < fields; ++i) {
                    value = value * 1103515245u + 12345u;
                    lines += i ? "," : "";
                    if (shape.twoLineFields && i % 3 == 1)
                        lines += "\"n" + std::to_string(value % 1000) + "\nm\"";
                    else
                        lines += std::to_string(value % 10000000);
                }
                lines += '\n';
            }
            lines.replace(data, 1, "Ø"); // (a letter beyond ASCII in a field)
            std::ofstream(wide, std::ios::binary) << lines;
        }
        const double bytes = double(fs::file_size(wide));
        const DemoRun run = RunDemoOnFile(wide, folder);
        ASSERT_EQ(run.exitStatus, 0);
        EXPECT_GT(run.pictureBytes, 0u); // the window was shown with the file opened
        const double extra = double(run.peakKb - base.peakKb) * 1024.0;
        EXPECT_LE(extra, 4.25 * bytes) << "peak " << run.peakKb << " kB, one field " << base.peakKb << " kB, file "
                                       << bytes << " bytes";
    }
    fs::remove_all(folder);
}

// A file's columns open as wide as their widest texts of the sample, however the texts are
// measured: dates, whole numbers, decimals with a comma and a sign, times and numbers with spaces
// (measured once a shape where the font allows), numbered names (once a name and shape of its
// number) and repeated codes (once a text), with the widest of a column in the first rows or only
// further down (row 1701 is among the rows sampled there), and a narrow name and a wide one of the
// same length and number, and notes wider than a column opens with from row 1701 on.
// The window opened on the file is the same picture, byte for byte, as the one the plain paths give
// (every text measured); so is the one on the first dozen rows of the file alone, too few texts for
// the font's digits to be checked.
TEST(GridDemoMemory, ColumnsOpenAsWideAsTheirTextsMeasuredOneByOne)
{
    const fs::path folder = fs::temp_directory_path() / ("grid-demo-widths-" + std::to_string(getpid()));
    fs::create_directories(folder);
    for (const int rows : {2000, 12}) {
        SCOPED_TRACE(std::to_string(rows) + " rows");
        const fs::path file = folder / "shapes.csv";
        {
            std::ofstream out(file, std::ios::binary);
            out << "Date;Count;Amount;Time;Phone;Name;Code;Notes\n";
            const char* const names[] = {"Zürich", "Łódź", "Ana", "Wilhelmina", "Ørsted", "Li"};
            unsigned value = 99;
            for (int r = 1; r <= rows; ++r) {
                value = value * 1103515245u + 12345u;
                const unsigned v = value >> 8;
                char line[256];
                std::snprintf(line, sizeof line, "%02u/%02u/%u;%u;%s%u,%02u;%02u:%02u;+%u %u %u;%s %u;%s;%s\n",
                              1 + v % 28, 1 + v % 12, 1900 + v % 130,
                              r == 1701 ? 11111111u : v % (r < 100 ? 1000u : 100000u), v % 3 ? "-" : "", v % 100000,
                              v % 100, v % 24, v % 60, 1 + v % 99, v % 1000, v % 100000,
                              r == 1 ? "iiiiiiiiii" : r == 1701 ? "WMWMWMWMWM" : names[v % 6],
                              r == 1 || r == 1701 ? 1 : v % 100, v % 2 ? "AB-1" : "X",
                              r == 1      ? "a note of some width in the first row"
                              : r == 1701 ? "a note further down, in row 1701, past the widest a column opens with"
                                          : "short");
                out << line;
            }
        }
        ExpectTheWindowOfThePlainPaths(file, folder);
    }
    fs::remove_all(folder);
}

// Columns that hold the same texts and shapes open as wide as each one's own widest text: row
// numbers again in a data column (beside the fixed column's, in its own font), names and codes
// repeated from one column to the next, where a wide name or code comes only in the second of
// them (row 1701, sampled there) and a narrow one of the same shape only in the first, a column of
// short words and of names seen already, and one of notes wider than a column opens with.
// The window is the same picture, byte for byte, as the one the plain paths give (every text of
// each column measured in it).
TEST(GridDemoMemory, ColumnsOfRepeatedTextsOpenAsWideAsTheirOwnTexts)
{
    const fs::path folder = fs::temp_directory_path() / ("grid-demo-repeats-" + std::to_string(getpid()));
    fs::create_directories(folder);
    const fs::path file = folder / "repeats.csv";
    {
        std::ofstream out(file, std::ios::binary);
        out << "N;Name;Name;Code;Code;Short;Notes\n";
        const char* const names[] = {"Zürich Ana 1", "Łódź 22", "Ana Li 3", "Wilhelmina Ørsted 44", "Li 5"};
        const char* const codes[] = {"AB-1", "X", "ST042", "AB-17"};
        for (int r = 1; r <= 2000; ++r) {
            const bool wide = r == 1701;
            out << r << ';' << (r == 2 ? "iiiiiiiiiiiiiiii 11" : names[r % 5]) << ';'
                << (wide ? "WMWMWMWMWMWMWMWM 99" : names[(r * 7) % 5]) << ';' << codes[r % 4] << ';'
                << (wide ? "WWWWWW-99" : codes[(r * 3) % 4]) << ';' << (r % 2 ? "short" : names[r % 5]) << ';'
                << (wide ? "a note far wider than a column opens with, in row 1701 of the file" : "short") << '\n';
        }
    }
    ExpectTheWindowOfThePlainPaths(file, folder);
    fs::remove_all(folder);
}
