/*
 * Carries one model run from its input file to the listings beside it: a log, a detailed output, a
 * summary, or an error listing when the run fails or is interrupted. RunModel builds a Run object
 * and calls Execute, which reads and checks the input, builds the run description, steps the
 * simulation day by day and then writes the summary. The steps hand results on through the
 * object's fields: output depths chosen first decide the header and the printable variables, and
 * the yearly leaching gathered during the days feeds the percentile report. An interruption is
 * noticed by polling a flag, and the listing writers at the end give failures and interruptions
 * recognisably different files.
 */
#include "kernel/ModelReports.h"

#include "platform/rtl/FileUtils.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <optional>
#include <thread>

namespace quelmmodel {

namespace {

const char* const kProgram = "Quelmmodel";

// A null flag pointer means the caller offers no interruption. The flag is read afresh at every
// call, so the loops that poll it see a change made while they run.
bool Interrupted(const RunOptions& options)
{
    return options.interrupted && *options.interrupted != 0;
}

// A text that already fills the width still gets one blank, so neighbouring columns cannot run
// together: at width 8, "12" becomes 8 characters and an 8-character text becomes 9.
String Pad(const String& s, size_t width)
{
    return s.size() >= width ? s + " " : s + String(width - s.size(), ' ');
}

// snprintf cuts a result of more than 63 characters instead of writing past the buffer.
String Fixed(double v, int decimals)
{
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.*f", decimals, v);
    return buffer;
}

// Rounding to six decimals first removes the noise of binary fractions: 0.1 + 0.2 is turned back
// into 0.3 before it becomes text.
String DepthText(double z)
{
    return FloatToStr(std::round(z * 1e6) / 1e6);
}

// The year matters for February: 28-Feb-2003 is a last day, 28-Feb-2004 is not.
bool LastDayOfMonth(TDateTime date)
{
    int y = 0, m = 0, d = 0;
    DecodeDate(date, y, m, d);
    return d == DaysInAMonth(y, m);
}

bool LastDayOfYear(TDateTime date)
{
    int y = 0, m = 0, d = 0;
    DecodeDate(date, y, m, d);
    return m == 12 && d == 31;
}

// The value at the given percentile of the values (linear between ranks).
double Percentile(std::vector<double> values, double percent)
{
    // Must come before the rank is computed, because size() - 1 on an empty vector would wrap
    // round to a huge unsigned number.
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    // The lowest value has rank 0 and the highest size - 1. With 20 yearly values and percent 80
    // the rank is 0.8 * 19 = 15.2, so the result lies a fifth of the way from values[15] to
    // values[16]. The percentage has to lie within 0 to 100 for the indices to stay in the vector.
    const double rank = percent / 100 * (values.size() - 1);
    const size_t lo = static_cast<size_t>(std::floor(rank));
    // At 100 percent lo is already the last element; the limit keeps hi from pointing past it.
    const size_t hi = std::min(lo + 1, values.size() - 1);
    return values[lo] + (rank - lo) * (values[hi] - values[lo]);
}

// What passed the bottom of the target layer in one calendar year. The first and last entries
// cover only part of a year when the run starts or ends within one.
struct YearLeaching {
    int year = 0;
    double water = 0;           // mm through the target depth
    std::vector<double> mass;   // kg.ha-1 per compound
    // One mm of water on one hectare is 10 m3 or 1e4 L, and 1 kg is 1e9 ug, hence the factor 1e5:
    // 0.01 kg.ha-1 in 200 mm gives 5 ug.L-1. A year without net downward flow gives 0 rather than
    // a division by zero or a negative concentration.
    double Concentration(size_t k) const { return water > 0 ? mass[k] / water * 1e5 : 0; } // ug.L-1
};

// Serves a single Execute: the log, the depth lists, the yearly entries and the row counters are
// only added to and are not reset, so a second call on the same object would mix two runs.
class Run {
public:
    Run(const String& inputPath, const RunOptions& options) : options_(options)
    {
        // A bare file name has no folder part; "." then makes the other paths relative to the
        // current directory.
        String folder = ExtractFileDir(inputPath);
        if (folder.empty())
            folder = ".";
        folder_ = folder;
        inputName_ = ExtractFileName(inputPath);
        runId_ = ChangeFileExt(inputName_, "");
        inputPath_ = inputPath;
    }

    RunOutcome Execute();

private:
    // The outputs share the input file's folder and its name without extension, so two inputs that
    // differ only in extension would write over each other's files.
    String PathOf(const char* ext) const { return PathJoin(folder_, runId_ + ext); }
    // Lines stay in memory until WriteLog, so every path that ends the run and wants a log has to
    // call it.
    void Log(const String& line) { log_.push_back(line); }
    void WriteLog();
    RunOutcome Fail(const std::vector<String>& lines);
    RunOutcome Interrupt(bool empty);
    bool Wait();
    [[noreturn]] void Hang();
    // the parts of Simulate
    struct Printed {
        String name; // as written after "print_"
        String upper;
        VariableKind kind;
    };
    void ChooseOutputDepths(const Simulation& sim);
    std::vector<Printed> PrintedVariables(bool& anyProfile);
    bool PrintDue(const String& printOption, int index, TDateTime date, bool lastDay) const;
    void WritePrinted(TTextWriter& out, const Simulation& sim, const std::vector<Printed>& printed,
                      const String& prefix, double interval, std::map<String, double>& last);
    void WriteProfiles(TTextWriter& out, const Simulation& sim, const String& prefix);
    void Simulate(Simulation& sim);
    void WriteOutHeader(TTextWriter& out);
    void WriteSummary(const Simulation& sim);
    // the parts of WriteSummary: the water and mass balances, the leaching report's blocks
    void WriteBalances(TTextWriter& sum, const Simulation& sim);
    void WriteLeachingReport(TTextWriter& sum, double targetDepth);
    // The time column: days since the start (at the end of the day), or with the date
    // format "Calendar" the year with the elapsed fraction of it.
    String TimeText(int index, TDateTime date) const
    {
        if (!SameText(run_.dateFormat, "Calendar"))
            return IntToStr(index + 1);
        // The day number counts the day itself, matching the "end of the day" meaning of the other
        // format: 1-Jul-2003 is day 182 and gives 2003 + 182/365 = 2003.4986, while 31-Dec-2003
        // gives 2004.0000. The floating-point divisor keeps the fraction.
        int y = 0, m = 0, d = 0;
        DecodeDate(date, y, m, d);
        return Fixed(y + DayOfTheYear(date) / (IsLeapYear(y) ? 366.0 : 365.0), 4);
    }
    String Value(double v) const
    {
        return FormatValue(v, run_.realFormatKind, run_.realFormatWidth, run_.realFormatDigits);
    }

    RunOptions options_;
    String folder_, inputName_, runId_, inputPath_;
    RunDescription run_;
    std::vector<String> log_;
    // Layer indices of the output columns; depthTexts_ holds the matching heading texts in the
    // same order, and both are filled by ChooseOutputDepths.
    std::vector<int> depthLayers_;
    std::vector<String> depthTexts_;
    // Filled by Simulate and read by WriteLeachingReport, so the summary can only follow the
    // simulation.
    std::vector<YearLeaching> years_;
    // Index 0 is also the starting candidate of the search for the nearest layer bottom; as only a
    // strictly smaller distance replaces it, the layer earlier in the list wins a tie.
    int targetLayer_ = 0;
    int printedRows_ = 0, profileRows_ = 0;
};

void Run::Hang()
{
    // a kernel stuck for good: deaf to an interrupt and to a request to terminate, it writes
    // nothing more and ends only when it is killed
    std::signal(SIGTERM, SIG_IGN);
    std::signal(SIGINT, SIG_IGN);
    while (true)
        std::this_thread::sleep_for(std::chrono::hours(1));
}

// Returns false as soon as an interruption is seen. The short sleeps bound the reaction time to
// roughly 10 ms, and the steady clock keeps a change of the system time from altering the delay.
// With a delay of zero the loop body is skipped and only the final check counts.
bool Run::Wait()
{
    using namespace std::chrono;
    const auto until = steady_clock::now() + milliseconds(options_.delayMilliseconds);
    while (steady_clock::now() < until) {
        if (Interrupted(options_))
            return false;
        std::this_thread::sleep_for(milliseconds(10));
    }
    return !Interrupted(options_);
}

void Run::WriteLog()
{
    try {
        TTextWriter log(PathOf(".log"), lbLF);
        for (const auto& line : log_)
            log.WriteLine(line);
        log.Close();
    } catch (const Exception&) {
        // the log is a courtesy; the outcome is decided by the other files
    }
}

// The lines become the body of the error listing; the log only refers to it. Callers return the
// result at once, since the log has then been written for the last time.
RunOutcome Run::Fail(const std::vector<String>& lines)
{
    WriteErrorListing(PathOf(".err"), runId_, lines);
    Log("The run stopped with errors; see " + runId_ + ".err");
    WriteLog();
    return roModelError;
}

// The detailed output is removed because it may stop in the middle of the period. This also
// removes one left by an earlier run when the interruption comes before the simulation has opened
// its own. With empty set, the listing is created without any lines.
RunOutcome Run::Interrupt(bool empty)
{
    DeleteFile(PathOf(".out"));
    WriteInterruptedListing(PathOf(".err"), runId_, empty);
    Log("The run was interrupted");
    WriteLog();
    return roInterrupted;
}

RunOutcome Run::Execute()
{
    // This test has to stay ahead of the deletion below, or this mode would touch a file after
    // all.
    if (options_.failMode == "silent")
        return roSucceeded; // touches no file at all, not even an old error file
    // An error listing of an earlier run of this input must not decide this run's outcome.
    DeleteFile(PathOf(".err"));
    Log(String(kProgram) + ": stand-in model kernel (a simple daily water and pesticide balance)");
    const String started = "Run " + runId_ + ", input file " + inputName_ + ", started " + FormatDateTime("dd/mm/yyyy hh:nn:ss", Now());
    Log(started);
    // The console shows the start at once: a user (or a test) knows the run is under way and
    // that an interrupt from the keyboard is now answered with the interruption listing.
    std::printf("%s\n", started.c_str());
    std::fflush(stdout);

    if (options_.failMode == "hang")
        Hang();
    if (options_.failMode == "error")
        return Fail({"Failure requested by QUELMMODEL_FAIL=error."});
    if (options_.failMode == "interrupt")
        return Interrupt(false);
    if (options_.failMode == "interrupt-empty")
        return Interrupt(true);
    const bool diskFull = options_.failMode == "disk-full";
    if (!options_.failMode.empty() && !diskFull)
        Log("Unknown value of QUELMMODEL_FAIL ignored: " + options_.failMode);

    // The delay comes before the input is read, so an interruption during it is reported as such
    // even when the input has faults.
    if (!Wait())
        return Interrupt(false);

    ErrorList errors;
    InputFile input;
    // Faults are gathered, not thrown. The description is built only from a file that was read
    // without faults, and BuildRun adds its own to the same list, so the one test after it covers
    // both stages.
    input.Read(inputPath_, errors);
    std::vector<String> notes;
    if (errors.Empty())
        BuildRun(input, folder_, runId_, run_, errors, notes);
    if (!errors.Empty()) {
        std::vector<String> lines;
        for (const auto& e : errors.Items())
            lines.push_back(e.file + (e.line > 0 ? ", line " + IntToStr(e.line) : String()) + ": " + e.text);
        return Fail(lines);
    }
    for (const auto& n : notes)
        Log("Note: " + n);
    Log("Input read: " + IntToStr(static_cast<int64_t>(input.Keywords().size())) + " keywords, " +
        IntToStr(static_cast<int64_t>(input.Tables().size())) + " tables");

    // a disk that fills once the output has begun: the output's first block and every write
    // after it fail
    std::optional<TFileWriteFault> full;
    if (diskFull)
        full.emplace(2, ENOSPC);
    // Covers the creation, filling and closing of both the detailed output and the summary, so a
    // failed write in either ends in an error listing instead of leaving this method as an
    // exception.
    try {
        Simulation sim(run_);
        Log("Soil column: " + IntToStr(static_cast<int64_t>(sim.layers.size())) + " layers down to " +
            DepthText(sim.layers.empty() ? 0 : sim.layers.back().bottom) + " m");
        Simulate(sim);
        // Simulate returns normally when it is interrupted, so the flag must be tested again here
        // before a summary is made of an unfinished run. An interruption that arrives after the
        // last day but before this line still discards the output; a later one has no effect on
        // the outcome.
        if (Interrupted(options_))
            return Interrupt(false);
        WriteSummary(sim);
    } catch (const Exception& e) {
        return Fail({"The run could not write its output: " + e.Message()});
    }
    Log("Finished " + FormatDateTime("dd/mm/yyyy hh:nn:ss", Now()) + "; " + IntToStr(printedRows_) +
        " output rows, " + IntToStr(profileRows_) + " profile rows");
    WriteLog();
    return roSucceeded;
}

void Run::WriteOutHeader(TTextWriter& out)
{
    out.WriteLine("* Detailed output of run " + runId_ + " (" + kProgram + ", stand-in model kernel)");
    out.WriteLine("* Input file: " + inputName_);
    out.WriteLine("* Period: " + FormatDateDMY(run_.start) + " to " + FormatDateDMY(run_.end));
    out.WriteLine(SameText(run_.dateFormat, "Calendar")
                      ? String("* Time: the year with the elapsed fraction of it (Calendar); date: dd-Mon-yyyy")
                      : "* Time: days since the start (" + run_.dateFormat + "); date: dd-Mon-yyyy");
    out.WriteLine("* Time-series rows: time, date, variable (with _<compound> for compounds), the value or one value");
    out.WriteLine("*   per output depth in the order of the header line");
    out.WriteLine(String("* Fluxes are ") +
                  (run_.printCumulatives ? "cumulative since the start" : "mean rates over the print interval") +
                  "; water in m (m.d-1), amounts in kg.m-2 (kg.m-2.d-1),");
    out.WriteLine("*   concentrations in kg.m-3, contents ConSys in g.kg-1, pressure heads and levels in m");
    out.WriteLine("* Profile rows: time, date, Profile_<compound>, depth (m), Theta (m3.m-3), PreHea (m), Tem (C),");
    out.WriteLine("*   ConSys, ConSysEql, ConSysNeq (g.kg-1), ConLiq (kg.m-3), ConGas (kg.m-3)");
    out.WriteLine("* The header line names the time and the date/variable column, then the output depths (m)");
    // The depth columns follow depthTexts_, the same order in which WritePrinted puts out its
    // values, so the depths must have been chosen before the header is written.
    String header = "Time Date/Variable";
    for (const auto& text : depthTexts_)
        header += " " + text;
    out.WriteLine(header);
}

void Run::ChooseOutputDepths(const Simulation& sim)
{
    // output depths: the layer holding each intended depth; the header names its centre
    const int layerCount = static_cast<int>(sim.layers.size());
    // A mode other than these two leaves the depth lists empty, and PrintedVariables then drops
    // the variables that need a depth.
    if (run_.depthMode == OutputDepthMode::All) {
        for (int i = 0; i < layerCount; ++i)
            depthLayers_.push_back(i);
    } else if (run_.depthMode == OutputDepthMode::Other) {
        for (double z : run_.outputDepths) {
            // The note is only information; the depth keeps its column, so the number of columns
            // still equals the number of depths asked for.
            if (layerCount > 0 && z > sim.layers.back().bottom)
                Log("Note: output depth " + DepthText(z) + " m lies below the soil profile; the deepest layer is used");
            depthLayers_.push_back(sim.LayerAtDepth(z));
        }
    }
    for (int li : depthLayers_)
        depthTexts_.push_back(DepthText(sim.layers[li].z));

    // the layer whose bottom lies nearest to the target depth
    for (int i = 0; i < layerCount; ++i)
        if (std::fabs(sim.layers[i].bottom - run_.zTgt) < std::fabs(sim.layers[targetLayer_].bottom - run_.zTgt))
            targetLayer_ = i;
}

// Reduces the switched-on variables to those that can be written and logs a note for the ones
// dropped. It reads depthLayers_, so ChooseOutputDepths has to run first.
std::vector<Run::Printed> Run::PrintedVariables(bool& anyProfile)
{
    std::vector<Printed> printed;
    anyProfile = false;
    for (const auto& [name, on] : run_.printVariables) {
        if (!on)
            continue;
        const String upper = UpperCase(name);
        // Names with this suffix produce no time-series row; a single one switches on the complete
        // profile rows. The length test keeps the position from going below zero and demands at
        // least one character before the suffix.
        if (upper.size() > 5 && upper.compare(upper.size() - 5, 5, "_VPRF") == 0) {
            anyProfile = true;
            continue;
        }
        const VariableKind kind = KindOfVariable(upper);
        if (!kind.known) {
            Log("Note: this kernel does not compute the output variable " + name + "; it is not written");
            continue;
        }
        if (kind.depth && depthLayers_.empty()) {
            Log("Note: " + name + " is given per output depth, and the run has none; it is not written");
            continue;
        }
        printed.push_back({name, upper, kind});
    }
    for (TDateTime d : run_.profileDates)
        if (anyProfile && (d < run_.start || d > run_.end))
            Log("Note: the profile date " + FormatDateDMY(d) + " lies outside the run's period");
    return printed;
}

// Expects the option in upper case. The last day of the run closes an unfinished month or year, so
// its remainder is printed too.
bool Run::PrintDue(const String& printOption, int index, TDateTime date, bool lastDay) const
{
    if (printOption == "DAY")
        return true;
    if (printOption == "MONTH")
        return LastDayOfMonth(date) || lastDay;
    if (printOption == "YEAR")
        return LastDayOfYear(date) || lastDay;
    // Counts days from 1: with an interval of 10 the rows fall on indices 9, 19, 29. The lower
    // limit of 1 prevents a remainder by zero. The last day gets no extra row in this mode.
    return (index + 1) % std::max(run_.delTimPrn, 1) == 0;
}

// The interval is the number of days since the previous print, and last carries the cumulative
// values from one print to the next, so the caller must pass the same map throughout the run.
void Run::WritePrinted(TTextWriter& out, const Simulation& sim, const std::vector<Printed>& printed,
                       const String& prefix, double interval, std::map<String, double>& last)
{
    const size_t nc = run_.compounds.size();
    for (const auto& p : printed) {
        const int compounds = p.kind.compound ? static_cast<int>(nc) : 1;
        for (int k = 0; k < compounds; ++k) {
            // Sinks are skipped here and in the profiles, balances and report, but they keep their
            // index, so k addresses the same compound in every array.
            if (p.kind.compound && run_.compounds[k].sink)
                continue;
            String line = prefix + (p.kind.compound ? p.name + "_" + run_.compounds[k].code : p.name);
            const size_t points = p.kind.depth ? depthLayers_.size() : 1;
            for (size_t di = 0; di < points; ++di) {
                // Variables without a depth are asked for with layer -1.
                const int li = p.kind.depth ? depthLayers_[di] : -1;
                double v = sim.Value(p.upper, k, li);
                // The simulation supplies fluxes as totals since the start; a mean rate is the
                // increase since the last print divided by its days. A total of 0.012 at the
                // previous print and 0.020 ten days later gives 0.0008 per day. A key not yet in
                // the map starts at 0, so the first print averages from the start of the run.
                if (p.kind.flux && !run_.printCumulatives) {
                    const String key = p.upper + "|" + IntToStr(k) + "|" + IntToStr(li);
                    const double cumulative = v;
                    v = (cumulative - last[key]) / interval;
                    last[key] = cumulative;
                }
                line += Value(v);
            }
            out.WriteLine(line);
            ++printedRows_;
        }
    }
}

void Run::WriteProfiles(TTextWriter& out, const Simulation& sim, const String& prefix)
{
    for (size_t k = 0; k < run_.compounds.size(); ++k) {
        if (run_.compounds[k].sink)
            continue;
        for (const auto& layer : sim.layers) {
            const int kk = static_cast<int>(k);
            // The divisors bring the simulation's units to those named in the header: cm to m for
            // the pressure head, and a factor of 1000 for contents and concentrations. The two
            // flags select the equilibrium and non-equilibrium parts, first both, then each alone.
            // No blank is needed between the values because FormatValue starts with one.
            out.WriteLine(prefix + "Profile_" + run_.compounds[k].code + " " + DepthText(layer.z) + Value(layer.theta) +
                          Value(sim.PressureHead(layer) / 100) + Value(layer.temperature) +
                          Value(sim.SystemContent(layer, kk, true, true) / 1000) +
                          Value(sim.SystemContent(layer, kk, true, false) / 1000) +
                          Value(sim.SystemContent(layer, kk, false, true) / 1000) +
                          Value(sim.LiquidConcentration(layer, kk) / 1000) +
                          Value(sim.GasConcentration(layer, kk) / 1000));
            ++profileRows_;
        }
    }
}

// The run day by day: the output depths and variables first, then each day's step, the year's
// leaching at the target depth, the printed rows and the profiles of the profile dates.
void Run::Simulate(Simulation& sim)
{
    ChooseOutputDepths(sim);
    bool anyProfile = false;
    const std::vector<Printed> printed = PrintedVariables(anyProfile);

    // An option other than DAY, MONTH or YEAR falls through to the fixed interval in PrintDue;
    // only "OTHER" does so without a note.
    const String printOption = UpperCase(run_.optDelTimPrn);
    if (printOption != "DAY" && printOption != "MONTH" && printOption != "YEAR" && printOption != "OTHER")
        Log("Note: print option " + run_.optDelTimPrn + " read as every " + IntToStr(run_.delTimPrn) + " day(s)");
    if (!SameText(run_.dateFormat, "DaysFromSta") && !SameText(run_.dateFormat, "Calendar"))
        Log("Note: date format " + run_.dateFormat + " is written as days since the start");

    TTextWriter out(PathOf(".out"), lbLF);
    WriteOutHeader(out);

    const size_t nc = run_.compounds.size();
    std::map<String, double> last; // cumulative values at the previous print
    // Starting at -1 makes the first interval right: a first print on 31 January of a run begun on
    // 1 January has index 30, and 30 - (-1) is 31 days.
    int lastPrint = -1;
    YearLeaching year;
    double waterAtYearStart = 0;
    std::vector<double> massAtYearStart(nc, 0);
    year.year = YearOf(run_.start);
    year.mass.assign(nc, 0);

    // The weather records set the length of the simulation, one day for each record.
    const int days = static_cast<int>(run_.meteo.size());
    for (int index = 0; index < days; ++index) {
        // The file is closed before leaving so that Interrupt can delete it; Execute recognises
        // the early return by the flag.
        if (Interrupted(options_)) {
            out.Close();
            return;
        }
        sim.Step(index);
        const TDateTime date = run_.meteo[index].date;
        const bool lastDay = index == days - 1;

        // yearly leaching at the target depth
        if (LastDayOfYear(date) || lastDay) {
            // Flows out of the layer are totals since the start, so a year's share is the
            // difference from the totals kept at the previous year's end. The factor 1000 turns m
            // into mm, and 10 turns g.m-2 into kg.ha-1: a rise of 0.002 g.m-2 is 0.02 kg.ha-1.
            const Layer& t = sim.layers[targetLayer_];
            year.water = (t.flowOut - waterAtYearStart) * 1000;
            for (size_t k = 0; k < nc; ++k)
                year.mass[k] = (t.massOut[k] - massAtYearStart[k]) * 10;
            years_.push_back(year);
            // The new baselines are taken only after the differences have been stored. A run
            // ending on 31 December meets both conditions on one day but still gives a single
            // entry for that year.
            waterAtYearStart = t.flowOut;
            massAtYearStart = t.massOut;
            year.year += 1;
        }

        const String prefix = Pad(TimeText(index, date), 8) + FormatDateDMY(date) + " ";
        if (PrintDue(printOption, index, date, lastDay)) {
            // The previous print day is moved on only after a print; moving it daily would divide
            // an increase over many days by 1.
            WritePrinted(out, sim, printed, prefix, index - lastPrint, last);
            lastPrint = index;
        }
        if (anyProfile &&
            std::find(run_.profileDates.begin(), run_.profileDates.end(), date) != run_.profileDates.end())
            WriteProfiles(out, sim, prefix);
    }
    out.Close();
}

void Run::WriteBalances(TTextWriter& sum, const Simulation& sim)
{
    const size_t nc = run_.compounds.size();
    sum.WriteLine("* Water balance (mm)");
    double drained = 0;
    for (double d : sim.drained)
        drained += d;
    double water = 0;
    for (const auto& l : sim.layers)
        water += l.theta * l.dz;
    // The entries are depths of water in m, printed in mm. The last one is final minus initial
    // storage, so it is positive when the soil has become wetter.
    const std::pair<const char*, double> balance[] = {
        {"Precipitation", sim.precipitation},
        {"Irrigation", sim.irrigation},
        {"Runoff", sim.runoff},
        {"Soil evaporation", sim.evaporation},
        {"Transpiration", sim.transpiration},
        {"Drainage", drained},
        {"Percolation at the bottom", sim.bottomFlow},
        {"Change of soil water", water - sim.initialWater},
    };
    for (const auto& [label, value] : balance)
        sum.WriteLine("*   " + Pad(label, 30) + Fixed(value * 1000, 1));
    for (size_t k = 0; k < nc; ++k) {
        if (run_.compounds[k].sink)
            continue;
        const int kk = static_cast<int>(k);
        sum.WriteLine("*");
        sum.WriteLine("* Mass balance of " + run_.compounds[k].code + " (kg.ha-1)");
        // Most amounts are held in g.m-2 and need a factor of 10 for kg.ha-1; the content of the
        // profile comes from Value in kg.m-2 and needs 10000.
        const std::pair<const char*, double> mass[] = {
            {"Applied to the soil", sim.appliedSoil[k] * 10},
            {"Applied to the crop", sim.appliedCrop[k] * 10},
            {"Formed", sim.formed[k] * 10},
            {"Transformed", sim.transformed[k] * 10},
            {"Taken up", sim.uptake[k] * 10},
            {"Leached at the bottom", sim.leached[k] * 10},
            {"In the soil at the end", sim.Value("AMASYSPRO", kk, -1) * 10000},
            {"On the crop at the end", sim.canopy[k] * 10},
        };
        for (const auto& [label, value] : mass)
            sum.WriteLine("*   " + Pad(label, 30) + Fixed(value, 6));
    }
}

// Report blocks: the GUI finds them by their opening and closing lines.
void Run::WriteLeachingReport(TTextWriter& sum, double targetDepth)
{
    const size_t nc = run_.compounds.size();
    // Percentiles are computed for sinks as well, which keeps this vector in step with the
    // compound index; the output loops leave them out.
    std::vector<double> percentiles(nc, 0);
    for (size_t k = 0; k < nc; ++k) {
        std::vector<double> conc;
        for (const auto& y : years_)
            conc.push_back(y.Concentration(k));
        percentiles[k] = Percentile(conc, run_.targetPercentile);
    }
    const String percentText = FloatToStr(run_.targetPercentile);
    auto open = [&](const char* block) { sum.WriteLine(String("* QUELM REPORT: ") + block); };
    auto close = [&](const char* block) { sum.WriteLine(String("* End of QUELM REPORT: ") + block); };
    auto item = [&](const String& key, const String& value) { sum.WriteLine("*  " + Pad(key, 22) + value); };

    open("Project_Summary");
    item("Run_ID", runId_);
    item("Result_Text", percentText + "th percentile of the yearly average concentration at " + DepthText(targetDepth) +
                            " m (ug.L-1)");
    item("Substance", run_.substance.empty() ? String("No") : run_.substance);
    // At most three results go into the block, and sinks do not use up a place: with five
    // compounds of which the first is a sink, the second to fourth are listed.
    int results = 0;
    for (size_t k = 0; k < nc && results < 3; ++k) {
        if (run_.compounds[k].sink)
            continue;
        item("Result_" + run_.compounds[k].code, Fixed(percentiles[k], 6));
        ++results;
    }
    item("Location", run_.location);
    item("Application_Scheme", run_.applicationScheme);
    item("Crop_Calendar", run_.cropCalendar);
    item("Soil_Type", run_.soilProfile);
    item("Meteo_Station", run_.meteoStation);
    item("Irrigation_Scheme", run_.irrigationScheme);
    item("Deposition_Scheme", run_.depositionScheme);
    item("Report_Type", "Leaching");
    close("Project_Summary");

    open("Header");
    sum.WriteLine("*  Leaching report of run " + runId_ + (run_.runName.empty() ? String() : " \"" + run_.runName + "\""));
    sum.WriteLine("*  Calculated by " + String(kProgram) + " (stand-in model kernel) on " +
                  FormatDateTime("dd/mm/yyyy", Now()));
    sum.WriteLine("*  Substance:          " + (run_.substance.empty() ? String("No") : run_.substance));
    sum.WriteLine("*  Location:           " + run_.location);
    sum.WriteLine("*  Soil profile:       " + run_.soilProfile);
    sum.WriteLine("*  Meteo station:      " + run_.meteoStation);
    sum.WriteLine("*  Crop calendar:      " + run_.cropCalendar);
    sum.WriteLine("*  Application scheme: " + run_.applicationScheme);
    sum.WriteLine("*  Irrigation scheme:  " + run_.irrigationScheme);
    sum.WriteLine("*  Period:             " + FormatDateDMY(run_.start) + " to " + FormatDateDMY(run_.end));
    close("Header");

    open("Leaching");
    sum.WriteLine("*  Leaching through " + DepthText(targetDepth) + " m depth per year");
    // This text is 20 characters long, like the "*  " plus the 6 and 11 padded characters that
    // begin each year's row, so the compound columns of 16 line up below their headings.
    String heading = "*  Year   Water (mm)";
    for (size_t k = 0; k < nc; ++k)
        if (!run_.compounds[k].sink)
            heading += " " + Pad(run_.compounds[k].code + " (kg.ha-1)", 16) + Pad(run_.compounds[k].code + " (ug.L-1)", 16);
    sum.WriteLine(heading);
    for (const auto& y : years_) {
        String line = "*  " + Pad(IntToStr(y.year), 6) + Pad(Fixed(y.water, 1), 11);
        for (size_t k = 0; k < nc; ++k)
            if (!run_.compounds[k].sink)
                line += " " + Pad(Fixed(y.mass[k], 6), 16) + Pad(Fixed(y.Concentration(k), 6), 16);
        sum.WriteLine(line);
    }
    for (size_t k = 0; k < nc; ++k)
        if (!run_.compounds[k].sink)
            sum.WriteLine("*  " + percentText + "th percentile of " + run_.compounds[k].code + ": " +
                          Fixed(percentiles[k], 6) + " ug.L-1");
    close("Leaching");
}

void Run::WriteSummary(const Simulation& sim)
{
    TTextWriter sum(PathOf(".sum"), lbLF);
    // Reports the actual bottom of the chosen layer, which can differ from the depth asked for.
    const double targetDepth = sim.layers.empty() ? 0 : sim.layers[targetLayer_].bottom;

    sum.WriteLine("* Summary of run " + runId_ + " (" + kProgram + ", stand-in model kernel)");
    sum.WriteLine("* Period: " + FormatDateDMY(run_.start) + " to " + FormatDateDMY(run_.end) + " (" +
                  IntToStr(static_cast<int64_t>(run_.meteo.size())) + " days)");
    sum.WriteLine("*");
    WriteBalances(sum, sim);
    // Both settings are needed for the report; without them the summary ends after the balances.
    if (run_.restricted && run_.leachingReport)
        WriteLeachingReport(sum, targetDepth);
    sum.Close();
}

} // namespace

String FormatValue(double value, char kind, int width, int digits)
{
    char buffer[96];
    // Infinity and not-a-number are written as 0 so that the columns stay numeric.
    if (!std::isfinite(value))
        value = 0;
    // The digits are decimals for F and E but significant digits for the general form. With 4
    // digits, 1234.56 gives 1234.5600, 1.2346E+03 and 1235, each right-aligned in the width. The
    // leading blank added at the end separates values even when one overflows its width.
    switch (kind) {
    case 'F':
        std::snprintf(buffer, sizeof buffer, "%*.*f", width, digits, value);
        break;
    case 'E':
        std::snprintf(buffer, sizeof buffer, "%*.*E", width, digits, value);
        break;
    default:
        std::snprintf(buffer, sizeof buffer, "%*.*G", width, std::max(digits, 1), value);
        break;
    }
    return String(" ") + buffer;
}

void WriteErrorListing(const String& path, const String& runId, const std::vector<String>& lines)
{
    std::vector<String> listing;
    listing.push_back("*** " + String(kProgram) + ": run " + runId + " was not calculated ***");
    listing.push_back("Errors:");
    for (const auto& l : lines)
        listing.push_back("  " + l);
    listing.push_back(IntToStr(static_cast<int64_t>(lines.size())) + " error(s).");
    // The frame adds three lines, so exactly nine errors would give a listing of twelve, the
    // length of the interruption listing. The extra line makes it thirteen.
    if (listing.size() == 12) // twelve lines would read as an interruption
        listing.push_back("Correct the input and calculate the run again.");
    TTextWriter err(path, lbLF);
    for (const auto& l : listing)
        err.WriteLine(l);
    err.Close();
}

void WriteInterruptedListing(const String& path, const String& runId, bool empty)
{
    TTextWriter err(path, lbLF);
    if (!empty) {
        // The length of twelve, blank lines included, is what sets this listing apart from an
        // error listing. Adding or removing a line here also means changing the test in
        // WriteErrorListing.
        const String lines[12] = {
            "*** " + String(kProgram) + ": run " + runId + " interrupted ***",
            "The run was stopped from the keyboard (interrupt signal).",
            "No output of this run is complete:",
            "  the detailed output file was removed,",
            "  no summary file was written.",
            "",
            "Calculate the run again to obtain its results.",
            "",
            "Input file: " + runId + ".qmi",
            "Interrupted at: " + FormatDateTime("dd/mm/yyyy hh:nn:ss", Now()),
            "",
            "End of listing.",
        };
        for (const auto& l : lines)
            err.WriteLine(l);
    }
    err.Close();
}

// A fresh Run for each call keeps the collected state of one calculation out of the next.
RunOutcome RunModel(const String& inputPath, const RunOptions& options)
{
    Run run(inputPath, options);
    return run.Execute();
}

} // namespace quelmmodel
