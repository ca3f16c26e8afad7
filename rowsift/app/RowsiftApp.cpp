#include "rowsift/app/RowsiftApp.h"
#include "platform/rtl/System.h"

#include "rowsift/app/SelectionWindow.h"

#include "rowsift/row_selection.h"
#include "common/runtime/shared_routines.h"
#include "platform/rtl/FileUtils.h"

#include <dlfcn.h>
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <new>
#include <thread>

const char* const kRowsiftUsage =
    "usage: rowsift setfilename [-o outputfilename] [-s skipstr] [-xy]\n"
    "       -s:  if \"skipstr\" is found at the beginning of a line\n"
    "            in the data file the line is skipped\n"
    "       -xy: data selection if of type xy\n"
    "             (the data command of xy)\n";

namespace {

constexpr int kMaxWords = 300;
constexpr int kFatalExitStatus = 1;
// The window and the message boxes, beside the program.
constexpr const char* kWindowModule = "rowsift_window.so";

[[noreturn]] void fatal_usage()
{
    fatal_error("%s", kRowsiftUsage);
}

bool has_blank(const char* text)
{
    for (; *text; ++text)
        if (*text == ' ' || *text == '\t' || *text == '\n' || *text == '\r' || *text == '\v' || *text == '\f')
            return true;
    return false;
}

} // namespace

std::vector<std::string> CRowsiftApp::CommandWords(int argc, char** argv)
{
    // The words are split from one command line, as the program always did. A single
    // argument with blanks is that command line itself. Otherwise the arguments are joined
    // again: one that holds blanks (a shell-quoted name) is put in quotes so that it stays
    // one word, and the pieces of a single-quoted name that a launcher split at its blanks
    // ('my out''s.txt') come together again.
    // The words are file names and flags: inside they are code-page text like every name.
    if (argc == 2 && has_blank(argv[1]))
        return split_fields(FileNameFromOs(argv[1]), ' ', kMaxWords);
    // Arguments of which none begins with a quote came from a launcher that hands each word
    // over whole: they are the words, whatever they hold (quotes, blanks, a line break).
    bool quoted = false;
    for (int i = 1; i < argc; ++i)
        quoted = quoted || argv[i][0] == '\'' || argv[i][0] == '"' || argv[i][0] == '`';
    if (!quoted) {
        std::vector<std::string> words;
        for (int i = 1; i < argc && static_cast<int>(words.size()) < kMaxWords; ++i)
            words.push_back(FileNameFromOs(argv[i]));
        return words;
    }
    std::string line;
    for (int i = 1; i < argc; ++i) {
        std::string arg = FileNameFromOs(argv[i]);
        if (i > 1)
            line += ' ';
        if (!arg.empty() && !has_blank(arg.c_str())) {
            line += arg;
        } else if (arg.find('"') == std::string::npos) {
            line += '"' + arg + '"';
        } else {
            line += '\'';
            for (char c : arg)
                line += c == '\'' ? std::string("''") : std::string(1, c);
            line += '\'';
        }
    }
    return split_fields(line, ' ', kMaxWords);
}

bool CRowsiftApp::MessageBoxesOff()
{
    const char* off = std::getenv("ROWSIFT_NO_MESSAGE_BOX");
    if (off && *off && std::strcmp(off, "0") != 0)
        return true;
    // The platform the window's toolkit takes: its name stands before any options after ':'.
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    if (!platform)
        return false;
    const std::string name(platform, std::strcspn(platform, ":"));
    return name == "offscreen" || name == "minimal";
}

CSelectionWindow* CRowsiftApp::Window()
{
    if (window_tried_)
        return window_.get();
    window_tried_ = true;
    std::error_code error;
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error)
        return nullptr;
    // Loaded for good: the toolkit it brings is not made to be unloaded.
    void* module = ::dlopen((program.parent_path() / kWindowModule).c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!module)
        return nullptr;
    auto make = reinterpret_cast<MakeSelectionWindowFunction>(::dlsym(module, ROWSIFT_MAKE_SELECTION_WINDOW));
    if (make)
        window_.reset(make(argc_, argv_));
    return window_.get();
}

void CRowsiftApp::rowsift_main()
{
    data_selection_setup setup;
    setup.context = shared_;
    std::string value;
    take_option_argument(value, words_, "-s");
    setup.skip_string = value.empty() ? std::string("*") : value;
    take_option_argument(value, words_, "-o");
    if (value.empty())
        fatal_error("Define outputfile with: -o OutputFile!");
    setup.output_path = expand_environment_path(value);
    unsigned flags = 0;
    collect_flag_letters(flags, words_, "xy", [](char) { fatal_usage(); });
    if (words_.empty())
        fatal_usage();
    setup.xy_mode = flags != 0;
    setup.settings = open_file_or_fail(shared_, words_.front(), "r");
    setup.settings_name = words_.front();
    // The counter shows the largest row count whenever it reaches a multiple of 10.
    setup.progress_when_largest_grows = true;
    setup.on_row_accepted = [this](const selection_progress& progress) {
        if (progress.largest_raised && progress.largest_rows % 10 == 0)
            shown_count_.store(progress.largest_rows, std::memory_order_relaxed);
    };
    // A warning goes to standard error at once and into a box once the selection has ended.
    setup.on_warning = [this](const std::string& text) {
        WriteStandardError(text);
        const std::lock_guard<std::mutex> lock(mutex_);
        warnings_.push_back(text);
    };
    run_data_selection(std::move(setup));
}

CRowsiftApp::CRowsiftApp() = default;
CRowsiftApp::~CRowsiftApp() = default;

int CRowsiftApp::Run(std::vector<std::string> words, int* argc, char** argv)
{
    words_ = std::move(words);
    argc_ = argc;
    argv_ = argv;
    boxes_ = !MessageBoxesOff();
    shared_.variant = shared_variant::rowsift;
    // Messages come only from a fatal error, once the selection has ended (main thread), whose
    // text standard error has already had.
    shared_.message_handler = [this](const std::string& text) {
        if (!boxes_)
            WriteStandardError(text);
        else if (CSelectionWindow* window = Window())
            window->ShowMessage(StringToUtf8(text));
    };

    const auto run_selection = [this] {
        std::string failure;
        try {
            rowsift_main();
        } catch (const fatal_error_exception& e) {
            failure = e.what();
        } catch (const std::bad_alloc&) {
            failure = "Can't allocate memory";
        } catch (const std::exception& e) {
            failure = e.what();
        }
        const std::lock_guard<std::mutex> lock(mutex_);
        failure_ = std::move(failure);
        done_ = true;
        if (following_)
            following_->Finish();
        ended_.notify_all();
    };
    if (!progress_window_) {
        // No window can show: the selection runs on this thread (no second one, nor the memory
        // the C library sets aside for it).
        run_selection();
    } else {
        std::thread selection(run_selection);
        std::unique_lock<std::mutex> lock(mutex_);
        if (!ended_.wait_for(lock, kWindowAfter, [this] { return done_; })) {
            // The run goes on: its window comes up beside it.
            lock.unlock();
            CSelectionWindow* window = Window();
            lock.lock();
            if (window && !done_) {
                following_ = window;
                lock.unlock();
                window->FollowSelection(shown_count_);
                lock.lock();
                following_ = nullptr;
            }
        }
        lock.unlock();
        selection.join();
    }

    if (boxes_)
        for (const std::string& warning : warnings_)
            if (CSelectionWindow* window = Window())
                window->ShowMessage(MessageTextToUtf8(warning));
    if (failure_.empty())
        return 0;
    // An earlier output file stays as it was: it is replaced only by a whole new one (the exit
    // status tells the caller that this run wrote none).
    WriteStandardError(failure_);
    if (boxes_) {
        report_fatal_error(shared_, failure_, [this](const std::string& text) {
            if (CSelectionWindow* window = Window())
                window->ShowExitBox(StringToUtf8(text));
        });
    }
    return kFatalExitStatus;
}
