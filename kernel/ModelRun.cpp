/*
 * Turns one parsed input file, together with the meteo, irrigation and lower-boundary files it
 * names, into a RunDescription for the simulation. BuildRun makes a Reader over the input and
 * passes it through the section functions in a fixed order, because later sections use what
 * earlier ones stored: the run period selects the meteo days, the horizons size the factor tables,
 * and the irrigation scheme decides which crop tables are needed. Faults do not stop the reading;
 * they gather in one ErrorList, so a single pass can report many of them. Remarks that are not
 * errors go to the notes. The last step reports keywords and tables that no section asked for, so
 * even a value the model does not use has to be read somewhere.
 */
#include "kernel/ModelRun.h"

#include "platform/rtl/FileUtils.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <set>

namespace quelmmodel {

namespace {

// Compares without regard to case by raising only the value, so the word must be given in
// capitals: "Penman" matches "PENMAN", but a word written in mixed case would never match.
bool IsUpper(const String& value, const char* word)
{
    return UpperCase(value) == word;
}

// Typed access to the keywords and tables of one input file; every fault is reported with
// the file's name and the line concerned.
class Reader {
public:
    // Holds references to both the input and the error list and copies neither, so both must
    // outlive the reader.
    Reader(const InputFile& input, ErrorList& errors) : in_(input), errors_(errors) {}

    void Error(int line, const String& text) { errors_.Add(in_.FileName(), line, text); }

    const KeywordEntry* Entry(const String& name, bool required = true)
    {
        const KeywordEntry* k = in_.Find(name);
        if (!k && required)
            Error(0, "keyword " + Quoted(name) + " is missing");
        return k;
    }

    // Looks a keyword up without reporting its absence. Callers combine it with a getter, as in a
    // test of Text(x) followed by Has(x), so that a missing keyword yields only the message that
    // it is missing and not also one about a wrong value.
    bool Has(const String& name) const { return in_.Find(name) != nullptr; }

    // The line of a keyword, 0 when it is absent.
    int LineOf(const String& name) const
    {
        const KeywordEntry* k = in_.Find(name);
        return k ? k->line : 0;
    }

    // An empty value is reported but still returned, so callers see an empty string both for a
    // missing and for an empty keyword. Several of them test for empty before going on, to avoid
    // follow-on errors.
    String Text(const String& name, bool required = true)
    {
        const KeywordEntry* k = Entry(name, required);
        if (!k)
            return String();
        if (k->value.empty())
            Error(k->line, "keyword " + Quoted(k->name) + " has no value");
        return k->value;
    }

    // The default does not make a keyword optional: with required left at true, its absence is
    // still an error, and the default only gives the later checks a harmless number to work with.
    // The same default is returned when the text is not a number.
    double Real(const String& name, double def = 0, bool required = true)
    {
        const KeywordEntry* k = Entry(name, required);
        if (!k)
            return def;
        double v = 0;
        // The comparison with the trimmed text rejects a number with blanks around it, even if the
        // conversion itself would accept one.
        if (!TryStrToFloat(k->value, v) || Trim(k->value) != k->value) {
            Error(k->line, "the value " + Quoted(k->value) + " of " + Quoted(k->name) + " is not a number");
            return def;
        }
        return v;
    }

    int Integer(const String& name, int def = 0)
    {
        const KeywordEntry* k = Entry(name);
        if (!k)
            return def;
        int v = 0;
        if (!TryStrToInt(k->value, v)) {
            Error(k->line, "the value " + Quoted(k->value) + " of " + Quoted(k->name) + " is not an integer");
            return def;
        }
        return v;
    }

    // The spelling must be exactly "Yes" or "No"; "YES" is an error and counts as false, as does a
    // missing keyword.
    bool YesNo(const String& name)
    {
        const KeywordEntry* k = Entry(name);
        if (!k)
            return false;
        if (k->value != "Yes" && k->value != "No")
            Error(k->line, "the value of " + Quoted(k->name) + " must be \"Yes\" or \"No\", not " + Quoted(k->value));
        return k->value == "Yes";
    }

    // Gives 0 when the keyword is absent. ReadControl and ReadWeather treat a date of 0 as "not
    // known" and skip the checks that need it.
    TDateTime Date(const String& name)
    {
        const KeywordEntry* k = Entry(name);
        TDateTime d = 0;
        if (k && !ParseDateDMY(k->value, d))
            Error(k->line, "the value " + Quoted(k->value) + " of " + Quoted(k->name) + " is not a date (dd-Mon-yyyy)");
        return d;
    }

    // Leaves day and month untouched when the keyword is absent, so the caller must set them to a
    // valid day beforehand.
    void DayMonth(const String& name, int& day, int& month)
    {
        const KeywordEntry* k = Entry(name);
        if (k && !ParseDayMonth(k->value, day, month))
            Error(k->line, "the value " + Quoted(k->value) + " of " + Quoted(k->name) + " is not a day (dd-Mon)");
    }

    // Data rows of a table after its fixed header lines, which must read as given.
    const TableEntry* Table(const String& name, const std::vector<String>& headers, std::vector<TableRow>& rows,
                            bool required = true)
    {
        // Cleared first because callers reuse one vector for several tables; after a missing table
        // it is empty and the loops over it do nothing.
        rows.clear();
        const TableEntry* t = in_.FindTable(name);
        if (!t) {
            if (required)
                Error(0, "table " + Quoted(name) + " is missing");
            return nullptr;
        }
        // The first headers.size() rows are compared letter for letter, blanks included, and the
        // rest are copied as data. With an empty header list every row is data. A wrong header
        // line is reported but still skipped, so it is not read as numbers as well.
        for (size_t i = 0; i < t->rows.size(); ++i) {
            if (i < headers.size()) {
                if (t->rows[i].text != headers[i])
                    Error(t->rows[i].line, "the header line of table " + Quoted(name) + " should read " +
                                               Quoted(headers[i]));
                continue;
            }
            rows.push_back(t->rows[i]);
        }
        // A table with, say, one row where two header lines are expected gives this error and no
        // data rows.
        if (t->rows.size() < headers.size())
            Error(t->line, "table " + Quoted(name) + " lacks its header lines");
        return t;
    }

    // Splits a row into exactly `count` words (or count and count + extra).
    bool Fields(const TableRow& row, const String& table, size_t count, std::vector<String>& words,
                size_t maxCount = 0)
    {
        // The words are filled in even when the count is wrong, so they may be used only after a
        // true result. Any number of words from count to maxCount passes: 3 and 4 accept three or
        // four, while 3 and 99 leave room for an identifier with blanks.
        words = Words(row.text);
        if (maxCount == 0)
            maxCount = count;
        if (words.size() < count || words.size() > maxCount) {
            Error(row.line, "a row of table " + Quoted(table) + " must hold " + IntToStr(static_cast<int64_t>(count)) +
                                (maxCount > count ? " or " + IntToStr(static_cast<int64_t>(maxCount)) : String()) +
                                " values");
            return false;
        }
        return true;
    }

    // Reports a bad number but has no way to tell the caller, who stores the result regardless;
    // the error list is what marks the run as faulty.
    double Number(const TableRow& row, const String& table, const String& text)
    {
        double v = 0;
        if (!TryStrToFloat(text, v))
            Error(row.line, "table " + Quoted(table) + ": " + Quoted(text) + " is not a number");
        return v;
    }

    TDateTime RowDate(const TableRow& row, const String& table, const String& text)
    {
        TDateTime d = 0;
        if (!ParseDateDMY(text, d))
            Error(row.line, "table " + Quoted(table) + ": " + Quoted(text) + " is not a date (dd-Mon-yyyy)");
        return d;
    }

    // Must run after every section, since an entry not yet looked up would be reported as
    // unexpected. It relies on the used flags, which this class reads but does not set, so they
    // have to come from the lookups in the input file. Tables with an empty name are left out.
    void ReportUnused()
    {
        for (const auto& k : in_.Keywords())
            if (!k.used)
                Error(k.line, "keyword " + Quoted(k.name) + " is not expected here");
        for (const auto& t : in_.Tables())
            if (!t.used && !t.name.empty())
                Error(t.line, "table " + Quoted(t.name) + " is not expected here");
    }

private:
    const InputFile& in_;
    ErrorList& errors_;
};

// ---------------------------------------------------------------- side files

std::vector<String> FileLines(const String& path)
{
    std::vector<String> lines;
    const String bytes = ReadFileToString(path);
    size_t pos = 0;
    // Splits at line feeds and drops a carriage return before them, so files from Windows and Unix
    // give the same lines. A last line without a line feed is kept, and a final line feed adds no
    // empty line. Blank lines stay in the result, so index i is always line i + 1 in the messages.
    while (pos < bytes.size()) {
        size_t end = bytes.find('\n', pos);
        String line = bytes.substr(pos, end == String::npos ? String::npos : end - pos);
        pos = end == String::npos ? bytes.size() : end + 1;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

// Side files are named by a code of the input; a code that would reach outside the work
// folder names no side file.
bool SafeFileCode(const String& code)
{
    return !code.empty() && code.find('/') == String::npos && code.find('\\') == String::npos && code != "." &&
           code != "..";
}

// A side file "table <heading>", rows of a date and a value, "end_table".
bool ReadDatedTable(const String& path, const String& heading, std::vector<DatedValue>& values, ErrorList& errors)
{
    const String name = ExtractFileName(path);
    if (!FileExists(path)) {
        errors.Add(name, 0, "the file " + Quoted(name) + " does not exist in the work folder");
        return false;
    }
    const std::vector<String> lines = FileLines(path);
    size_t i = 0;
    // Blank lines may come before the heading, but the heading itself is compared untrimmed, so an
    // indented one is refused.
    while (i < lines.size() && Trim(lines[i]).empty())
        ++i;
    if (i >= lines.size() || lines[i] != heading) {
        errors.Add(name, static_cast<int>(i + 1), "the file must begin with " + Quoted(heading));
        return false;
    }
    bool closed = false;
    const size_t before = errors.Count();
    for (++i; i < lines.size(); ++i) {
        const int lineNo = static_cast<int>(i + 1);
        // The index is moved past "end_table" by hand because break skips the loop's own
        // increment; otherwise the check for trailing text below would report "end_table" itself.
        if (Trim(lines[i]) == "end_table") {
            closed = true;
            ++i;
            break;
        }
        const std::vector<String> w = Words(lines[i]);
        DatedValue v;
        // A blank line inside the table splits into no words and is therefore an error, unlike
        // blank lines before the heading or after the end.
        if (w.size() != 2 || !ParseDateDMY(w[0], v.date) || !TryStrToFloat(w[1], v.value)) {
            errors.Add(name, lineNo, "a row must hold a date (dd-Mon-yyyy) and a number: " + Quoted(lines[i]));
            continue;
        }
        // Equal dates are refused too. The row is still appended, so the next one is compared with
        // it and not with the last good date.
        if (!values.empty() && v.date <= values.back().date)
            errors.Add(name, lineNo, "the dates must increase: " + w[0]);
        values.push_back(v);
    }
    if (!closed)
        errors.Add(name, static_cast<int>(lines.size()), "the table is not closed by \"end_table\"");
    for (; i < lines.size(); ++i)
        if (!Trim(lines[i]).empty())
            errors.Add(name, static_cast<int>(i + 1), "text after \"end_table\"");
    // True only if nothing was added to the error list while the rows were read. The values read
    // so far stay in the vector in either case.
    return errors.Count() == before;
}

void ReadMeteo(const String& path, RunDescription& run, ErrorList& errors)
{
    const String name = ExtractFileName(path);
    if (!FileExists(path)) {
        errors.Add(name, 0, "the meteo file " + Quoted(name) + " does not exist in the work folder");
        return;
    }
    const std::vector<String> lines = FileLines(path);
    std::vector<MeteoDay> days;
    // The list may already hold errors from other sections, so this file's own faults are counted
    // from here.
    const size_t before = errors.Count();
    for (size_t i = 0; i < lines.size(); ++i) {
        const String& line = lines[i];
        const int lineNo = static_cast<int>(i + 1);
        if (line.empty() || line[0] == '*' || Trim(line).empty())
            continue;
        if (errors.Count() - before >= 10)
            break; // a broken file would otherwise list every line
        if (line[0] != '\'') {
            errors.Add(name, lineNo, "a data line must begin with the station code in single quotes");
            continue;
        }
        // The station code is cut out by its quotes before the line is split into words, so a code
        // with blanks does not shift the columns that follow.
        const size_t close = line.find('\'', 1);
        if (close == String::npos) {
            errors.Add(name, lineNo, "the station code is not closed by a single quote");
            continue;
        }
        const String station = line.substr(1, close - 1);
        if (!SameText(station, run.meteoStation)) {
            errors.Add(name, lineNo, "data of station " + Quoted(station) + " in the file of station " +
                                         Quoted(run.meteoStation));
            continue;
        }
        const std::vector<String> w = Words(line.substr(close + 1));
        // Ten words after the code: day, month and year, then radiation, minimum and maximum
        // temperature, humidity, wind, rain and reference evapotranspiration, in the order in
        // which they are assigned below.
        if (w.size() != 10) {
            errors.Add(name, lineNo, "a data line must hold the date (day, month, year) and seven values");
            continue;
        }
        int dd = 0, mm = 0, yyyy = 0;
        double values[7] = {};
        bool ok = TryStrToInt(w[0], dd) && TryStrToInt(w[1], mm) && TryStrToInt(w[2], yyyy);
        // The ok in the loop condition stops the conversion at the first bad word, so one line
        // gives one message however many of its values are wrong.
        for (int k = 0; k < 7 && ok; ++k)
            ok = TryStrToFloat(w[3 + k], values[k]);
        MeteoDay day;
        if (!ok || !TryEncodeDate(yyyy, mm, dd, day.date)) {
            errors.Add(name, lineNo, "a data line holds a value that is not a number or an impossible date");
            continue;
        }
        day.rad = values[0];
        day.tmin = values[1];
        day.tmax = values[2];
        day.hum = values[3];
        day.wind = values[4];
        day.rain = values[5];
        day.etref = values[6];
        if (day.rain < 0)
            errors.Add(name, lineNo, "negative rainfall");
        // The order matters beyond the message: the walk over the period and the binary search
        // below both need the days sorted by date without duplicates.
        if (!days.empty() && day.date <= days.back().date)
            errors.Add(name, lineNo, "the dates must increase day by day");
        days.push_back(day);
    }
    // Nothing is stored from a file with faults. Going on would also add a message about missing
    // days that were merely rejected above.
    if (errors.Count() != before)
        return;
    // The run needs every day of its period.
    run.meteo.clear();
    // Both sequences ascend, so one index moves through the file while d moves through the period,
    // and days before the start are passed over. The result has one entry per day without gaps:
    // entry 0 is the start date and entry n is n days later.
    size_t k = 0;
    for (TDateTime d = run.start; d <= run.end; d += 1) {
        while (k < days.size() && days[k].date < d)
            ++k;
        if (k >= days.size() || days[k].date != d) {
            // At the first gap the missing days are counted to the end of the period, so one
            // message covers them all. For a run from 1 to 10 January without data for the 3rd and
            // the 7th, it says 2 days are lacking, the first on the 3rd. The probe needs only its
            // date, as the lambda compares nothing else.
            int missing = 0;
            for (TDateTime e = d; e <= run.end; e += 1)
                if (!std::binary_search(days.begin(), days.end(), MeteoDay{e},
                                        [](const MeteoDay& a, const MeteoDay& b) { return a.date < b.date; }))
                    ++missing;
            errors.Add(name, 0, "the meteo data lack " + IntToStr(missing) + " day(s) of the run's period, the first on " +
                                    FormatDateDMY(d));
            return;
        }
        run.meteo.push_back(days[k]);
    }
}

bool ParseRealFormat(const String& text, RunDescription& run)
{
    // Gw.d, Fw.d or Ew.d
    if (text.size() < 4)
        return false;
    // The letter may be lower case. The cast to unsigned char is required, because toupper is
    // undefined for negative char values.
    const char kind = static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])));
    if (kind != 'G' && kind != 'F' && kind != 'E')
        return false;
    const size_t dot = text.find('.');
    if (dot == String::npos)
        return false;
    int width = 0, digits = 0;
    // For "G12.4" the dot is at index 4 minus 1, so the width is the text from index 1 of length
    // 2, giving 12, and the digits are 4. "G.12" has an empty width, which is not an integer, and
    // is refused.
    if (!TryStrToInt(text.substr(1, dot - 1), width) || !TryStrToInt(text.substr(dot + 1), digits))
        return false;
    if (width < 1 || width > 40 || digits < 0 || digits > 20)
        return false;
    // The run is changed only once every check has passed, so a bad format leaves the previous
    // settings whole.
    run.realFormatKind = kind;
    run.realFormatWidth = width;
    run.realFormatDigits = digits;
    return true;
}

// "01-Emg-05": crop number, event, sign and days.
bool ParseEventReference(const String& text, Application& app, String& event)
{
    // The first dash ends the crop number and the last sign starts the days. In "01-Emg-05" the
    // dash is at 2 and the sign at 6, so the crop is 1, the event "Emg" and the offset -5;
    // "01-Emg+10" gives +10.
    const size_t dash = text.find('-');
    if (dash == String::npos || dash == 0)
        return false;
    const size_t sign = text.find_last_of("+-");
    // At least one character must stand between dash and sign, and at least one after the sign.
    // This also refuses text with a single dash, where both searches find the same position.
    if (sign == String::npos || sign <= dash + 1 || sign + 1 >= text.size())
        return false;
    int seq = 0, days = 0;
    if (!TryStrToInt(text.substr(0, dash), seq) || !TryStrToInt(text.substr(sign + 1), days) || days < 0)
        return false;
    app.cropSeq = seq;
    event = text.substr(dash + 1, sign - dash - 1);
    app.offset = text[sign] == '-' ? -days : days;
    app.relative = true;
    return true;
}

// ---------------------------------------------------------------- the sections

void ReadControl(Reader& r, RunDescription& run, std::vector<String>& notes)
{
    // Another calling program is only noted, not refused. Many of the calls below drop their
    // result: they check that the keyword is present and well formed, and keep it from being
    // reported as unexpected at the end.
    if (r.Text("CallingProgram") != "RAVUZAVEDE" && r.Has("CallingProgram"))
        notes.push_back("calling program " + Quoted(r.Text("CallingProgram")));
    r.Text("CallingProgramVersion");
    r.Integer("InitYears");
    run.start = r.Date("TimStart");
    run.end = r.Date("TimEnd");
    // Compared only when both dates were read, since a missing date is 0 and would look like an
    // end before the start. A run of a single day is allowed.
    if (run.start != 0 && run.end != 0 && run.end < run.start)
        r.Error(r.LineOf("TimEnd"), "the run ends before it starts");
    r.Real("AmaSysEnd");
    r.Real("ThetaTol");
    run.optDelTimPrn = r.Text("OptDelTimPrn");
    run.delTimPrn = r.Integer("DelTimPrn", 1);
    // The print step matters only for the option "Other", in any case of letters; with the other
    // options a step below 1 passes.
    if (IsUpper(run.optDelTimPrn, "OTHER") && run.delTimPrn < 1)
        r.Error(r.LineOf("DelTimPrn"), "the print time step must be at least 1 day");
    r.YesNo("RepeatHydrology");
    r.Text("OptHyd");
    r.Real("DelTimSwaMin");
    r.Real("DelTimSwaMax");
    run.printCumulatives = r.YesNo("PrintCumulatives");
    r.Real("GWLTol");
    r.Integer("MaxItSwa");
    r.Text("OptHysteresis");
    r.Real("PreHeaWetDryMin");
    r.YesNo("OptScreen");
    r.YesNo("OptPersistency");
    r.Text("OptSys");
    r.YesNo("OptPaddy");
    r.YesNo("OptMacropore");
}

// The horizon tables carry the sequence number; they must list the same horizons in the
// same order as the profile table.
template <class Assign>
void ReadHorizonRows(Reader& r, RunDescription& run, const String& table, const std::vector<String>& headers,
                     size_t count, Assign&& assign)
{
    std::vector<TableRow> rows;
    std::vector<String> w;
    r.Table(table, headers, rows);
    // A wrong number of rows is one error; the rows that do have a horizon are still checked, and
    // the loop below stops at the shorter of the two lists.
    if (!rows.empty() && rows.size() != run.horizons.size())
        r.Error(rows.front().line, "table " + Quoted(table) + " has " + IntToStr(static_cast<int64_t>(rows.size())) +
                                       " rows for " + IntToStr(static_cast<int64_t>(run.horizons.size())) +
                                       " horizons");
    for (size_t i = 0; i < rows.size() && i < run.horizons.size(); ++i) {
        if (!r.Fields(rows[i], table, count, w))
            continue;
        int number = 0;
        if (!TryStrToInt(w[0], number) || number < 1) {
            r.Error(rows[i].line, "table " + Quoted(table) + ": " + Quoted(w[0]) + " is not a horizon number");
            continue;
        }
        Horizon& h = run.horizons[i];
        // The first table with a usable row for a horizon sets its number, and later tables must
        // repeat it. If "SoilProperties" numbers two horizons 1 and 2, a "VanGenuchtenPar" table
        // with rows 1 and 3 fails on its second row, and its values are not assigned.
        if (h.number == 0) {
            if (i > 0 && number <= run.horizons[i - 1].number)
                r.Error(rows[i].line, "table " + Quoted(table) + ": the horizon numbers must increase");
            h.number = number;
        } else if (h.number != number) {
            r.Error(rows[i].line, "table " + Quoted(table) + ": horizon " + w[0] + " where horizon " +
                                      IntToStr(h.number) + " is expected");
            continue;
        }
        // count includes the number column, so the assign function receives count - 1 values, with
        // v[0] from the second column. A lambda that reads v[6] therefore needs a count of at
        // least 8.
        std::vector<double> v;
        for (size_t k = 1; k < count; ++k)
            v.push_back(r.Number(rows[i], table, w[k]));
        assign(h, v);
    }
}

// the relative-diffusion model and its parameters
void ReadDiffusionModel(Reader& r)
{
    // Only the parameters of the chosen model are read. Those of another model left in the input
    // are not looked up, and so turn up as unexpected keywords.
    const String tortuosity = r.Text("OptCofDifRel");
    static const std::pair<const char*, std::vector<const char*>> models[] = {
        {"MillingtonQuirk", {"ExpDifLiqMilNom", "ExpDifLiqMilDen", "ExpDifGasMilNom", "ExpDifGasMilDen"}},
        {"Troeh", {"CofDifLiqTro", "ExpDifLiqTro", "CofDifGasTro", "ExpDifGasTro"}},
        {"Currie", {"CofDifLiqCur", "ExpDifLiqCur", "CofDifGasCur", "ExpDifGasCur"}},
    };
    bool known = false;
    for (const auto& m : models)
        if (tortuosity == m.first) {
            known = true;
            for (const char* p : m.second)
                r.Real(p);
        }
    if (!known && r.Has("OptCofDifRel"))
        r.Error(r.LineOf("OptCofDifRel"), "unknown relative-diffusion model " + Quoted(tortuosity));
}

void CheckHorizons(Reader& r, const RunDescription& run)
{
    for (const auto& h : run.horizons) {
        // A number of 0 means that no horizon table had a usable row for this horizon. The row
        // faults have been reported by then, and checking the unset properties would only add
        // noise.
        if (h.number == 0)
            continue;
        const String at = "horizon " + IntToStr(h.number) + ": ";
        if (!(h.thetaSat > h.thetaRes && h.thetaRes >= 0 && h.thetaSat <= 1))
            r.Error(0, at + "ThetaSat must exceed ThetaRes, both between 0 and 1");
        if (h.n <= 1)
            r.Error(0, at + "the Van Genuchten n must exceed 1");
        if (h.alphaDry <= 0 || h.kSat <= 0)
            r.Error(0, at + "AlphaDry and KSat must be positive");
        if (h.rho <= 0)
            r.Error(0, at + "the bulk density must be positive");
    }
}

void ReadSoil(Reader& r, RunDescription& run)
{
    run.soilProfile = r.Text("SoilTypeID");
    // Removes the ending "_Soil", so "Clay_Soil" becomes "Clay". The length test comes first
    // because the subtraction would wrap round for a shorter name.
    if (run.soilProfile.size() >= 5 && run.soilProfile.compare(run.soilProfile.size() - 5, 5, "_Soil") == 0)
        run.soilProfile.resize(run.soilProfile.size() - 5);
    run.location = r.Text("Location");

    std::vector<TableRow> rows;
    std::vector<String> w;
    r.Table("SoilProfile", {"ThiHor NumLay", "(m)"}, rows);
    for (const auto& row : rows) {
        if (!r.Fields(row, "SoilProfile", 2, w))
            continue;
        Horizon h;
        h.thickness = r.Number(row, "SoilProfile", w[0]);
        if (!TryStrToInt(w[1], h.layers) || h.layers < 1)
            r.Error(row.line, "table \"SoilProfile\": the number of layers must be a whole number of at least 1");
        if (h.thickness <= 0)
            r.Error(row.line, "table \"SoilProfile\": a horizon must be thicker than 0 m");
        // A horizon with a bad thickness or layer count is kept, so that the tables matched by
        // position below still line up with the remaining horizons.
        run.horizons.push_back(h);
    }
    if (r.Has("SoilTypeID") && run.horizons.empty())
        r.Error(0, "the soil profile has no horizons");

    // These tables can be read only after "SoilProfile", which creates the horizons they fill in.
    // The first of them also fixes the horizon numbers for the others.
    ReadHorizonRows(r, run, "SoilProperties",
                    {"Nr     FraSand    FraSilt    FraClay    CntOm         pH",
                     "       (kg.kg-1)  (kg.kg-1)  (kg.kg-1)  (kg.kg-1)     (-)"},
                    6, [](Horizon& h, const std::vector<double>& v) {
                        h.fraSand = v[0];
                        h.fraSilt = v[1];
                        h.fraClay = v[2];
                        h.cntOm = v[3];
                        h.pH = v[4];
                    });
    ReadHorizonRows(r, run, "VanGenuchtenPar",
                    {"Nr     ThetaSat    ThetaRes    AlphaDry    AlphaWet    n       KSat      l",
                     "       (m3.m-3)    (m3.m-3)    (cm-1)      (cm-1)     (-)     (m.d-1)   (-)"},
                    8, [](Horizon& h, const std::vector<double>& v) {
                        h.thetaSat = v[0];
                        h.thetaRes = v[1];
                        h.alphaDry = v[2];
                        h.alphaWet = v[3];
                        h.n = v[4];
                        h.kSat = v[5];
                        h.l = v[6];
                    });
    r.Text("OptRho");
    ReadHorizonRows(r, run, "Rho", {}, 2, [](Horizon& h, const std::vector<double>& v) { h.rho = v[0]; });
    r.Real("ZPndMax");
    r.Text("OptSolEvp");
    run.facEvpSol = r.Real("FacEvpSol", 1);
    r.Real("CofRedEvp");
    r.Real("PrcMinEvp");
    ReadHorizonRows(r, run, "LenDisLiq", {}, 2, [](Horizon& h, const std::vector<double>& v) { h.lenDisLiq = v[0]; });

    ReadDiffusionModel(r);
    r.Text("OptPnd");
    CheckHorizons(r, run);
}

void ReadWeather(Reader& r, const String& workDir, RunDescription& run, ErrorList& errors)
{
    run.meteoStation = r.Text("MeteoStation");
    run.optEvp = r.Text("OptEvp");
    // Latitude and altitude belong to the Penman option alone; under another option they are not
    // looked up and count as unexpected.
    if (IsUpper(run.optEvp, "PENMAN")) {
        r.Real("LatMet");
        r.Real("AltMet");
    }
    run.temLboSta = r.Real("TemLboSta", 10);
    run.optIrr = r.Text("OptIrr");
    const String type = UpperCase(run.optIrr);
    // These options need no irrigation dates, so the keyword naming a data file is not asked for.
    // For all others dataScheme is set, and a non-empty dataScheme is what makes the .irr file be
    // read below.
    const bool withoutData =
        type == "NO" || type == "SPRINKLER_AUTO" || type == "SURFACE_AUTO" || type == "SPRINKLER_WEEKLY";
    String dataScheme;
    if (!withoutData && r.Has("OptIrr"))
        dataScheme = r.Text("IrrigationData");
    run.irrigationScheme = r.Text("IrrigationScheme");
    if (!dataScheme.empty() && !run.irrigationScheme.empty() && dataScheme != run.irrigationScheme)
        r.Error(r.LineOf("IrrigationData"), "the irrigation data name another scheme than \"IrrigationScheme\"");
    run.facPrc = r.Real("FacPrc", 1);
    r.Real("DifTem");
    run.facEvp = r.Real("FacEvp", 1);
    r.YesNo("OptRainfall");
    r.Text("OptMetInp");
    r.Text("OptTraRes");
    r.YesNo("OptRainfallEvents");
    r.YesNo("OptSnow");

    // An empty station code is passed over because Text has already reported it. The file is
    // opened only for a valid period, since ReadMeteo walks from the start date to the end date;
    // ReadControl must therefore have run first.
    if (!run.meteoStation.empty() && !SafeFileCode(run.meteoStation))
        r.Error(r.LineOf("MeteoStation"), "the meteo station code " + Quoted(run.meteoStation) + " cannot name a file");
    else if (!run.meteoStation.empty() && run.start != 0 && run.end >= run.start)
        ReadMeteo(PathJoin(workDir, run.meteoStation + ".met"), run, errors);
    if (!dataScheme.empty() && !SafeFileCode(dataScheme))
        r.Error(r.LineOf("IrrigationData"), "the irrigation scheme code " + Quoted(dataScheme) + " cannot name a file");
    else if (!dataScheme.empty())
        ReadDatedTable(PathJoin(workDir, dataScheme + ".irr"), "table IrrTab (mm)", run.irrigation, errors);
}

// Day of the year (1..365) of a day and month, in a year without 29 February.
int DayOfYear(int day, int month)
{
    static const int before[] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
    // Adds the day to the number of days before the month: 1 March is 59 + 1 = 60 and 31 December
    // 334 + 31 = 365. The clamp keeps a month outside 1 to 12 from indexing past the table.
    return before[std::clamp(month, 1, 12) - 1] + day;
}

void ReadLowerBoundary(Reader& r, const String& workDir, RunDescription& run, ErrorList& errors)
{
    run.zGrwLevSta = r.Real("ZGrwLevSta");
    run.optLbo = r.Text("OptLbo");
    // 1 January stands in when the day of the maximum is missing, so that DayOfYear still gets a
    // valid date; DayMonth leaves these values alone in that case.
    int day = 1, month = 1;
    // Each condition reads only its own keywords, so leftovers of another condition are reported
    // as unexpected. The names are compared with case, unlike the evaporation option.
    if (run.optLbo == "GrwLev" || run.optLbo == "Dirichlet") {
        const int file = r.Integer("LowerBoundaryFile");
        // Without this test a missing keyword, read as 0, would lead to a second error about a
        // file "0.bot". The heading tells the two kinds of file apart, so a table of pressure
        // heads cannot be taken for groundwater levels.
        if (r.Has("LowerBoundaryFile")) {
            const String heading = run.optLbo == "GrwLev" ? "table GrwLev (cm)" : "table h (cm)";
            ReadDatedTable(PathJoin(workDir, IntToStr(file) + ".bot"), heading, run.boundary, errors);
            if (run.boundary.empty() && run.optLbo == "GrwLev")
                errors.Add(IntToStr(file) + ".bot", 0, "the groundwater levels hold no value");
        }
    } else if (run.optLbo == "Flux") {
        run.flvLiqLboAvg = r.Real("FlvLiqLboAvg");
        run.flvLiqLboAmp = r.Real("FlvLiqLboAmp");
        r.DayMonth("DayFlvLiqLboMax", day, month);
        run.dayFlvLiqLboMax = DayOfYear(day, month);
        if (r.Text("OptBotFlux") != "Sine" && r.Has("OptBotFlux"))
            r.Error(r.LineOf("OptBotFlux"), "the bottom flux option must be \"Sine\"");
    } else if (run.optLbo == "Cauchy") {
        r.Text("OptShapeGrwLev");
        r.Real("HeaDraBase");
        run.rstAqt = r.Real("RstAqt");
        run.heaAqfAvg = r.Real("HeaAqfAvg");
        run.heaAqfAmp = r.Real("HeaAqfAmp");
        r.DayMonth("DayHeaAqfMax", day, month);
        run.dayHeaAqfMax = DayOfYear(day, month);
        if (r.Has("RstAqt") && run.rstAqt <= 0)
            r.Error(r.LineOf("RstAqt"), "the aquitard resistance must be positive");
    } else if (run.optLbo == "FncGrwLev") {
        run.cofFncGrwLev = r.Real("CofFncGrwLev");
        run.expFncGrwLev = r.Real("ExpFncGrwLev");
    } else if (r.Has("OptLbo")) {
        r.Error(r.LineOf("OptLbo"), "unknown lower boundary condition " + Quoted(run.optLbo));
    }
}

void ReadDrainage(Reader& r, RunDescription& run)
{
    const String opt = r.Text("OptDra");
    if (opt != "Basic" && opt != "No" && r.Has("OptDra"))
        r.Error(r.LineOf("OptDra"), "the drainage option must be \"Basic\" or \"No\"");
    run.drained = opt == "Basic";
    r.Text("OptSurDra");
    const int count = r.Integer("NumDraLev");
    // Leaves before the level keywords are looked up, so any drainage levels described for an
    // undrained location end up as unexpected keywords.
    if (!run.drained) {
        if (count != 0)
            r.Error(r.LineOf("NumDraLev"), "an undrained location has 0 drainage levels");
        return;
    }
    for (int n = 1; n <= 5; ++n) {
        const String sn = IntToStr(n);
        const KeywordEntry* sys = r.Entry("SysDra_" + sn, false);
        if (sys && sys->value != sn)
            r.Error(sys->line, "\"SysDra_" + sn + "\" must hold " + sn);
        // The type keyword decides whether a level exists; a "SysDra_" line on its own adds none.
        // Numbers may have gaps: with types for 1 and 3 the list holds two levels, and the number
        // field still says 1 and 3.
        if (!r.Has("TypDra_" + sn))
            continue;
        if (!sys)
            r.Error(0, "keyword \"SysDra_" + sn + "\" is missing");
        DrainageLevel level;
        level.number = n;
        level.type = r.Text("TypDra_" + sn);
        level.rstDra = r.Real("RstDra_" + sn);
        level.rstInf = r.Real("RstInf_" + sn);
        level.distDra = r.Real("DistDra_" + sn);
        level.zDra = r.Real("ZDra_" + sn);
        r.Real("ZSurWat_" + sn);
        if (level.rstDra <= 0)
            r.Error(0, "drainage level " + sn + ": the drainage resistance must be positive");
        run.drainage.push_back(level);
    }
    // Compares the count with the levels actually found, so a level whose type keyword is misspelt
    // shows up here.
    if (static_cast<int>(run.drainage.size()) != count)
        r.Error(r.LineOf("NumDraLev"), "\"NumDraLev\" is " + IntToStr(count) + " but " +
                                                IntToStr(static_cast<int64_t>(run.drainage.size())) +
                                                " drainage levels are described");
}

// the compound table: the codes in order, "end" the sink
void ReadCompoundList(Reader& r, RunDescription& run)
{
    std::vector<TableRow> rows;
    std::vector<String> w;
    r.Table("compounds", {}, rows);
    for (const auto& row : rows) {
        if (!r.Fields(row, "compounds", 1, w))
            continue;
        // A duplicate is reported but still added. Searches by code find the first of the two.
        for (const auto& c : run.compounds)
            if (SameText(c.code, w[0]))
                r.Error(row.line, "compound " + Quoted(w[0]) + " is listed twice");
        Compound c;
        c.code = w[0];
        c.sink = SameText(c.code, "end");
        // The order of this list is kept for the rest of the run description: transformations
        // store positions in it, and the factor tables have one column per entry in the same
        // sequence.
        run.compounds.push_back(c);
    }
}

// "end" may have no substance row: its lines then carry an empty code; only its molar mass is kept.
void ReadSinkCompound(Reader& r, Compound& c)
{
    const String code = c.code;
    // Each name is tried with the code and then without it, and none is required. The lookups are
    // made even though the values are dropped, so that the sink's lines do not count as
    // unexpected. If both forms of the molar mass are present, the one without the code is read
    // last.
    for (const String& suffix : {code, String()})
        for (const char* p : {"MolMas_", "OptCntLiqTraRef_", "DT50Ref_", "TemRefTra_", "ExpLiqTra_",
                              "CntLiqTraRef_", "MolEntTra_", "MolEntSor_", "TemRefSor_", "OptCofFre_",
                              "KomEql_", "KomEqlMax_", "KomEqlAcid_", "KomEqlBase_", "pKa_", "KSorEql_",
                              "ConLiqRef_", "ExpFre_", "PreVapRef_", "TemRefVap_", "SlbWatRef_",
                              "TemRefSlb_", "MolEntSlb_", "MolEntVap_", "CofDesRat_", "FacSorNeqEql_",
                              "FacUpt_", "OptDspCrp_", "DT50DspCrp_", "DT50PenCrp_", "DT50VolCrp_",
                              "DT50TraCrp_", "FacWasCrp_", "TemRefDif_", "CofDifWatRef_", "CofDifAirRef_"})
            if (const KeywordEntry* k = r.Entry(p + suffix, false); k && String(p) == "MolMas_")
                TryStrToFloat(k->value, c.molMas);
}

// a compound's properties: transformation, sorption, volatilisation, uptake, the canopy
void ReadCompoundProperties(Reader& r, Compound& c, int& phDependent)
{
    const String code = c.code;
    c.molMas = r.Real("MolMas_" + code);
    const String opt = r.Text("OptCntLiqTraRef_" + code);
    if (opt != "OptimumConditions" && opt != "NonOptimumConditions" && r.Has("OptCntLiqTraRef_" + code))
        r.Error(r.LineOf("OptCntLiqTraRef_" + code), "unknown transformation option " + Quoted(opt));
    c.dt50 = r.Real("DT50Ref_" + code);
    c.temRefTra = r.Real("TemRefTra_" + code, 20);
    c.expLiqTra = r.Real("ExpLiqTra_" + code);
    r.Real("CntLiqTraRef_" + code);
    c.molEntTra = r.Real("MolEntTra_" + code);
    c.molEntSor = r.Real("MolEntSor_" + code);
    c.temRefSor = r.Real("TemRefSor_" + code, 20);
    // Raised to capitals, so the three sorption options may be written in any case. Each reads its
    // own coefficients, and the others stay at their defaults.
    c.sorption = UpperCase(r.Text("OptCofFre_" + code));
    if (c.sorption == "PH-INDEPENDENT") {
        c.komEql = r.Real("KomEql_" + code);
        r.Real("KomEqlMax_" + code);
    } else if (c.sorption == "PH-DEPENDENT") {
        c.komAcid = r.Real("KomEqlAcid_" + code);
        c.komBase = r.Real("KomEqlBase_" + code);
        c.pKa = r.Real("pKa_" + code);
        ++phDependent;
        // All pH-dependent compounds share one keyword name, told apart by a running number: the
        // first reads "pHCorrection", the second "pHCorrection#2". The counter belongs to
        // ReadCompounds and goes up in list order, so changing the order of the loop would give
        // compounds each other's correction.
        c.pHCorrection = r.Real(phDependent == 1 ? String("pHCorrection") : "pHCorrection#" + IntToStr(phDependent));
    } else if (c.sorption == "USERDEFINED") {
        c.kSorEql = r.Real("KSorEql_" + code);
    } else if (r.Has("OptCofFre_" + code)) {
        r.Error(r.LineOf("OptCofFre_" + code), "unknown sorption option " + Quoted(c.sorption));
    }
    c.conLiqRef = r.Real("ConLiqRef_" + code, 1);
    c.expFre = r.Real("ExpFre_" + code, 1);
    c.preVap = r.Real("PreVapRef_" + code);
    c.temRefVap = r.Real("TemRefVap_" + code, 20);
    c.slbWat = r.Real("SlbWatRef_" + code, 1);
    r.Real("TemRefSlb_" + code);
    r.Real("MolEntSlb_" + code);
    r.Real("MolEntVap_" + code);
    c.cofDesRat = r.Real("CofDesRat_" + code);
    c.facSorNeqEql = r.Real("FacSorNeqEql_" + code);
    c.facUpt = r.Real("FacUpt_" + code);
    r.Text("OptDspCrp_" + code);
    c.dt50DspCrp = r.Real("DT50DspCrp_" + code);
    r.Real("DT50PenCrp_" + code);
    r.Real("DT50VolCrp_" + code);
    r.Real("DT50TraCrp_" + code);
    c.facWasCrp = r.Real("FacWasCrp_" + code);
    r.Real("TemRefDif_" + code);
    r.Real("CofDifWatRef_" + code);
    r.Real("CofDifAirRef_" + code);
    const String at = "compound " + Quoted(code) + ": ";
    if (c.molMas <= 0)
        r.Error(0, at + "the molar mass must be positive");
    if (c.dt50 <= 0)
        r.Error(0, at + "the half-life DT50Ref must be positive");
    if (c.expFre <= 0 || c.conLiqRef <= 0)
        r.Error(0, at + "the Freundlich exponent and the reference concentration must be positive");
}

// the table of the daughters formed, "<fraction> <parent> -> <daughter>"
void ReadTransformations(Reader& r, RunDescription& run)
{
    std::vector<TableRow> rows;
    std::vector<String> w;
    // Gives the position of the first compound with this code, ignoring case, or -1 if the list
    // does not hold it.
    auto indexOf = [&](const String& code) {
        for (size_t i = 0; i < run.compounds.size(); ++i)
            if (SameText(run.compounds[i].code, code))
                return static_cast<int>(i);
        return -1;
    };
    r.Table("FraPrtDau", {}, rows);
    for (const auto& row : rows) {
        if (!r.Fields(row, "FraPrtDau", 4, w))
            continue;
        Transformation t;
        t.fraction = r.Number(row, "FraPrtDau", w[0]);
        // "0.5 A -> B" splits into four words, so the parent is word 1, the arrow word 2 and the
        // daughter word 3. The arrow needs blanks around it to be a word of its own.
        t.from = indexOf(w[1]);
        t.to = indexOf(w[3]);
        if (w[2] != "->" || t.from < 0 || t.to < 0) {
            r.Error(row.line, "table \"FraPrtDau\": a row reads <fraction> <compound> -> <compound> of the compound list");
            continue;
        }
        if (t.fraction < 0)
            r.Error(row.line, "table \"FraPrtDau\": a negative fraction");
        // The sink may be a daughter but not a parent.
        if (run.compounds[t.from].sink)
            r.Error(row.line, "table \"FraPrtDau\": \"end\" forms nothing");
        run.transformations.push_back(t);
    }
}

// the factors of transformation and sorption per horizon and compound
void ReadDepthFactors(Reader& r, RunDescription& run)
{
    std::vector<TableRow> rows;
    std::vector<String> w;
    for (const char* factor : {"FacZTra", "FacZSor"}) {
        // The expected header is built from the compound list, with single blanks: for A, B and
        // end it is "hor A B end". Columns in another order are therefore refused and cannot be
        // given to the wrong compound.
        String header = "hor";
        for (const auto& c : run.compounds)
            header += " " + c.code;
        r.Table(factor, {header}, rows);
        if (rows.size() != run.horizons.size())
            r.Error(0, String("table \"") + factor + "\" must have one row per horizon");
        for (size_t i = 0; i < rows.size(); ++i) {
            if (!r.Fields(rows[i], factor, run.compounds.size() + 1, w))
                continue;
            if (i < run.horizons.size() && w[0] != IntToStr(run.horizons[i].number))
                r.Error(rows[i].line, String("table \"") + factor + "\": horizon " + w[0] + " where horizon " +
                                          IntToStr(run.horizons[i].number) + " is expected");
            // Appends one factor per compound for this horizon, so entry i of each vector belongs
            // to horizon i once all rows are good. A skipped row would shift the later entries,
            // but it always leaves an error behind.
            for (size_t k = 0; k < run.compounds.size(); ++k) {
                const double v = r.Number(rows[i], factor, w[k + 1]);
                (String(factor) == "FacZTra" ? run.compounds[k].facZTra : run.compounds[k].facZSor).push_back(v);
            }
        }
    }
}

void ReadCompounds(Reader& r, RunDescription& run)
{
    ReadCompoundList(r, run);
    // The table itself is required and its absence has been reported by now; an empty one is
    // valid. Leaving here means that any compound keywords still in the input are reported as
    // unexpected.
    if (run.compounds.empty())
        return; // a run without substance
    run.substance = r.Text("SubstanceName");
    if (!SameText(run.substance, run.compounds.front().code))
        r.Error(0, "the first compound must be the substance " + Quoted(run.substance));

    int phDependent = 0;
    for (auto& c : run.compounds) {
        if (r.Text("OptDT50_" + c.code) != "EqlDom_Input" && r.Has("OptDT50_" + c.code))
            r.Error(r.LineOf("OptDT50_" + c.code), "\"OptDT50_" + c.code + "\" must be \"EqlDom_Input\"");
        if (c.sink)
            ReadSinkCompound(r, c);
        else
            ReadCompoundProperties(r, c, phDependent);
    }
    r.Real("ThiAirBouLay");
    ReadTransformations(r, run);
    ReadDepthFactors(r, run);
}

void ReadManagement(Reader& r, RunDescription& run, std::vector<String>& notes)
{
    run.applicationScheme = r.Text("ApplicationScheme");
    run.zTgt = r.Real("ZTgt", 1);
    // The repeat interval in years: "1", "2Year", "3Years"...; "NoRepeat" applies once.
    const String repeat = r.Text("DelTimEvt");
    // Separates leading digits from the unit: "3Years" gives 3 and "Years", and a bare "1" has an
    // empty unit. "0Years" or "2Months" is not accepted and only causes a note, leaving
    // repeatYears at its initial value.
    size_t digits = 0;
    while (digits < repeat.size() && std::isdigit(static_cast<unsigned char>(repeat[digits])))
        ++digits;
    const String unit = repeat.substr(digits);
    int years = 0;
    if (digits > 0 && TryStrToInt(repeat.substr(0, digits), years) && years >= 1 &&
        (unit.empty() || SameText(unit, "Year") || SameText(unit, "Years")))
        run.repeatYears = years;
    else if (!SameText(repeat, "NoRepeat") && !repeat.empty())
        notes.push_back("the repeat interval " + Quoted(repeat) + " is not a number of years; applications are not repeated");

    std::vector<TableRow> rows;
    std::vector<String> w;
    r.Table("Applications", {}, rows);
    for (const auto& row : rows) {
        if (!r.Fields(row, "Applications", 3, w, 4))
            continue;
        Application app;
        String event;
        // The date must be tried first, because a full date also has the shape of an event
        // reference: "26-May-1901" would read as crop 26, event "May", 1901 days earlier.
        if (ParseDateDMY(w[0], app.date)) {
            app.relative = false;
        } else if (ParseEventReference(w[0], app, event)) {
            if (SameText(event, "Emg"))
                app.atHarvest = false;
            else if (!event.empty() && std::toupper(static_cast<unsigned char>(event[0])) == 'H')
                app.atHarvest = true;
            else
                r.Error(row.line, "table \"Applications\": unknown crop event " + Quoted(event));
        } else {
            r.Error(row.line, "table \"Applications\": " + Quoted(w[0]) +
                                  " is neither a date nor a crop event reference");
            continue;
        }
        app.type = w[1];
        const bool withParameter = app.type == "AppCrpUsr" || app.type == "AppSolTil" || app.type == "AppSolInj";
        const bool known = withParameter || app.type == "AppSolSur" || app.type == "AppCrpLAI";
        if (!known)
            r.Error(row.line, "table \"Applications\": unknown application type " + Quoted(app.type));
        // Catches both mistakes at once: a parameter missing where the type needs one, and a
        // fourth value where the type takes none.
        if (withParameter != (w.size() == 4))
            r.Error(row.line, "table \"Applications\": type " + Quoted(app.type) +
                                  (withParameter ? " needs its parameter" : " takes no parameter"));
        app.dosage = r.Number(row, "Applications", w[2]);
        if (w.size() == 4)
            app.parameter = r.Number(row, "Applications", w[3]);
        if (app.dosage < 0)
            r.Error(row.line, "table \"Applications\": a negative dosage");
        run.applications.push_back(app);
    }
    r.Table("TillageDates", {}, rows);
    // The braces evaluate from left to right, so faults in the date are reported before those in
    // the second value.
    for (const auto& row : rows)
        if (r.Fields(row, "TillageDates", 2, w))
            run.tillages.push_back({r.RowDate(row, "TillageDates", w[0]), r.Number(row, "TillageDates", w[1])});
    for (const char* name : {"CntSysEql", "CntSysNeq"}) {
        r.Table(name, {}, rows);
        for (const auto& row : rows)
            if (r.Fields(row, name, 2, w))
                (String(name) == "CntSysEql" ? run.cntSysEql : run.cntSysNeq)
                    .push_back({r.Number(row, name, w[0]), r.Number(row, name, w[1])});
    }
    run.depositionScheme = r.Text("DepositionScheme");
    r.Table("FlmDep", {}, rows);
    for (const auto& row : rows)
        if (r.Fields(row, "FlmDep", 2, w))
            run.depositions.push_back({r.RowDate(row, "FlmDep", w[0]), r.Number(row, "FlmDep", w[1])});
    run.zTil = r.Real("ZTil", 0.2);
}

void ReadCrops(Reader& r, RunDescription& run)
{
    run.cropCalendar = r.Text("CropCalendar");
    run.repeatCrops = r.YesNo("RepeatCrops");
    r.Text("OptLenCrp");
    std::vector<TableRow> rows;
    std::vector<String> w;
    // Rows: emergence, harvest, then the crop identifier, which may hold blanks.
    auto identifier = [](const TableRow& row, const std::vector<String>& words) {
        // The identifier is cut from the row's text rather than joined from the words, which keeps
        // its inner blanks as written: "01-May 15-Sep Winter wheat" gives "Winter wheat". It needs
        // at least three words, which Fields has to confirm first.
        return TrimRight(row.text.substr(row.text.find(words[2], row.text.find(words[1]) + words[1].size())));
    };
    r.Table("Crops", {}, rows);
    for (const auto& row : rows) {
        if (!r.Fields(row, "Crops", 3, w, 99))
            continue;
        Crop crop;
        crop.id = identifier(row, w);
        if (!ParseDayMonth(w[0], crop.emgDay, crop.emgMonth) || !ParseDayMonth(w[1], crop.harDay, crop.harMonth))
            r.Error(row.line, "table \"Crops\": emergence and harvest must be days (dd-Mon)");
        // A crop with a bad date is kept, so that its own tables and keywords are still read below
        // and not reported as unexpected.
        run.crops.push_back(crop);
    }
    // Uses the scheme stored by ReadWeather. The periods are required only if there is both
    // irrigation and a crop, but a table given without irrigation is looked up all the same, to
    // report it in clear words.
    const bool irrigated = !IsUpper(run.irrigationScheme, "NO");
    if (r.Table("IrrigationPeriods", {}, rows, irrigated && !run.crops.empty())) {
        if (!irrigated)
            r.Error(0, "table \"IrrigationPeriods\" is not expected without an irrigation scheme");
        for (const auto& row : rows) {
            if (!r.Fields(row, "IrrigationPeriods", 3, w, 99))
                continue;
            const String id = identifier(row, w);
            // The pointer stays valid because no crop is added while the periods are read.
            // Identifiers are compared exactly, including case and inner blanks.
            Crop* crop = nullptr;
            for (auto& c : run.crops)
                if (c.id == id)
                    crop = &c;
            if (!crop) {
                r.Error(row.line, "table \"IrrigationPeriods\": crop " + Quoted(id) + " is not in table \"Crops\"");
                continue;
            }
            crop->irrigationPeriod = true;
            if (!ParseDayMonth(w[0], crop->irrFromDay, crop->irrFromMonth) ||
                !ParseDayMonth(w[1], crop->irrToDay, crop->irrToMonth))
                r.Error(row.line, "table \"IrrigationPeriods\": the period must be given as days (dd-Mon)");
        }
    }
    for (auto& crop : run.crops) {
        const String id = crop.id;
        // The crop's identifier is part of the table and keyword names, so each crop in the
        // calendar must come with its own full set.
        r.Table("CrpPar_" + id, {}, rows);
        for (const auto& row : rows) {
            if (!r.Fields(row, "CrpPar_" + id, 5, w))
                continue;
            CropStage s;
            s.stage = r.Number(row, "CrpPar_" + id, w[0]);
            s.lai = r.Number(row, "CrpPar_" + id, w[1]);
            s.facCrp = r.Number(row, "CrpPar_" + id, w[2]);
            s.zRoot = r.Number(row, "CrpPar_" + id, w[3]);
            s.height = r.Number(row, "CrpPar_" + id, w[4]);
            // Two rows with the same stage pass; only a fall from one row to the next is an error.
            if (!crop.stages.empty() && s.stage < crop.stages.back().stage)
                r.Error(row.line, "table \"CrpPar_" + id + "\": the development stages must increase");
            crop.stages.push_back(s);
        }
        r.Table("RootDensity_" + id, {}, rows);
        for (const auto& row : rows)
            if (r.Fields(row, "RootDensity_" + id, 2, w)) {
                // The root densities are checked to be numbers and then dropped; the run
                // description does not keep them.
                r.Number(row, "RootDensity_" + id, w[0]);
                r.Number(row, "RootDensity_" + id, w[1]);
            }
        for (const char* p : {"HLim1_", "HLim2_", "HLim3U_", "HLim3L_", "HLim4_", "RstEvpCrp_", "CofExtDir_",
                              "CofIntCrp_", "TemSumSta_", "TemSumEmgAnt_", "TemSumAntMat_"})
            r.Real(p + id);
        crop.cofExtDif = r.Real("CofExtDif_" + id, 0.6);
        crop.zTensiometer = r.Real("ZTensiometer_" + id);
        crop.preHeaIrrSta = r.Real("PreHeaIrrSta_" + id, -100);
        crop.irgThreshold = r.Real("IrgThreshold_" + id);
    }
}

void ReadOutputControl(Reader& r, RunDescription& run)
{
    std::vector<TableRow> rows;
    std::vector<String> w;
    r.Table("VerticalProfiles", {}, rows);
    for (const auto& row : rows)
        if (r.Fields(row, "VerticalProfiles", 1, w))
            run.profileDates.push_back(r.RowDate(row, "VerticalProfiles", w[0]));
    r.YesNo("OptDelOutFiles");
    run.dateFormat = r.Text("DateFormat");
    const String format = r.Text("RealFormat");
    if (r.Has("RealFormat") && !ParseRealFormat(format, run))
        r.Error(r.LineOf("RealFormat"), "the real format " + Quoted(format) + " is not of the form Gw.d, Fw.d or Ew.d");

    // The depths come either as a table or as a keyword of the same name. A table, even an empty
    // one, selects the mode Other; with neither form the mode keeps its initial value and nothing
    // is reported.
    if (r.Table("OutputDepths", {}, rows, false)) {
        run.depthMode = OutputDepthMode::Other;
        for (const auto& row : rows)
            if (r.Fields(row, "OutputDepths", 1, w)) {
                const double z = r.Number(row, "OutputDepths", w[0]);
                if (z < 0)
                    r.Error(row.line, "table \"OutputDepths\": depths are positive, in m below the surface");
                run.outputDepths.push_back(z);
            }
        if (r.Has("OutputDepths"))
            r.Error(r.LineOf("OutputDepths"), "both a table and a line \"OutputDepths\"");
    } else if (const KeywordEntry* k = r.Entry("OutputDepths", false)) {
        if (k->value == "All")
            run.depthMode = OutputDepthMode::All;
        else if (k->value == "None")
            run.depthMode = OutputDepthMode::None;
        else
            r.Error(k->line, "\"OutputDepths\" must be \"All\" or \"None\" or a table");
    }

    r.Text("OptAux");
    r.YesNo("SoilReport");
    run.leachingReport = r.YesNo("LeachingReport");
    run.targetPercentile = r.Real("TargetPercentile", 90);
    // Both limits are excluded, so 0 and 100 are refused.
    if (run.targetPercentile <= 0 || run.targetPercentile >= 100)
        r.Error(r.LineOf("TargetPercentile"),
                "the target percentile must lie between 0 and 100");
    r.YesNo("AirReport");
    r.YesNo("DrainageReport");
}

} // namespace

void BuildRun(const InputFile& input, const String& workDir, const String& runId, RunDescription& run,
              ErrorList& errors, std::vector<String>& notes)
{
    // The description is filled as far as possible even when the input is faulty, and there is no
    // return value, so the caller has to look at the error list before using it.
    Reader r(input, errors);
    run.runId = runId;
    run.runName = input.RunField("NAME");
    run.restricted = IsUpper(input.RunField("ISRESTRICTEDRUN"), "YES");

    ReadControl(r, run, notes);
    ReadSoil(r, run);
    ReadWeather(r, workDir, run, errors);
    ReadLowerBoundary(r, workDir, run, errors);
    ReadDrainage(r, run);
    ReadCompounds(r, run);
    ReadManagement(r, run, notes);
    ReadCrops(r, run);
    ReadOutputControl(r, run);
    // This check waits until here because the applications are read before the crops. Crop numbers
    // count from 1: with two crops in the calendar, "03-Emg-05" is an error. Testing for less than
    // 1 first keeps a negative number from turning into a huge one in the cast.
    for (const auto& app : run.applications)
        if (app.relative && (app.cropSeq < 1 || static_cast<size_t>(app.cropSeq) > run.crops.size()))
            r.Error(input.FindTable("Applications") ? input.FindTable("Applications")->line : 0,
                    "a relative application refers to crop " + IntToStr(app.cropSeq) + ", which the calendar does not hold");
    for (const KeywordEntry* k : input.FindPrefix("print_")) {
        if (k->value != "Yes" && k->value != "No")
            r.Error(k->line, "the value of " + Quoted(k->name) + " must be \"Yes\" or \"No\"");
        // Drops the six characters of "print_" and keeps the rest as the variable's name. A value
        // other than "Yes" has been reported if it is not "No", and switches the variable off.
        run.printVariables.push_back({k->name.substr(6), k->value == "Yes"});
    }
    r.ReportUnused();
}

} // namespace quelmmodel
