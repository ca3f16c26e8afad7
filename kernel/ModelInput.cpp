/*
 * Reads a kernel input file into keyword entries, tables and run fields, and checks each line
 * against the exact spelling, spacing and section order held in static tables. Read loads the
 * bytes, and Parse clears the old state, splits the lines and hands them to ParseLine. ParseLine
 * picks a handler from the state left by earlier lines: the open table, the current section, the
 * run characterisation and the end line. Problems go into an ErrorList and parsing goes on, so one
 * pass can report many of them. The lookups are meant to follow a parse; they return pointers into
 * the stored entries and mark those entries as used.
 */
#include "kernel/ModelInput.h"
#include "platform/rtl/CheckedNumbers.h"

#include "platform/rtl/FileUtils.h"

#include <algorithm>
#include <cctype>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace quelmmodel {

namespace {

// The number is text, not an integer, because of "4a" and "4b". ParseComment compares both strings
// exactly with the section heading line.
struct SectionInfo {
    const char* number;
    const char* title;
};

// The nine sections in the order the file holds them (the crop section precedes output control).
const SectionInfo kSections[] = {
    {"1", "Control section"},
    {"2", "Soil section"},
    {"3", "Weather and irrigation section"},
    {"4a", "Lower boundary flux"},
    {"4b", "Drainage/infiltration section"},
    {"5", "Compound section"},
    {"6", "Management section"},
    {"7", "Crop section"},
    {"8", "Output control"},
};
// Must equal the number of rows in kSections. Parse and ParseComment index the array up to this
// bound: a larger value would read past its end, a smaller one would make the last sections
// unknown.
constexpr int kSectionCount = 9;

// The two layouts are recognised from opposite ends. A Code line is known by its last word, as in
// "Sorvik Location"; a Padded line by what stands after the value column.
enum class LineKind {
    Padded, // value column, then the keyword text
    Code,   // code, one blank, keyword
};

// One keyword as the writer spells it. A name ending in '_' takes a suffix (a compound code,
// a crop identifier, a drainage level, an output variable). `tail` is the exact text that
// follows the name. With pad16 the name is padded to 16 characters before the tail.
struct KeywordSpec {
    // Matching is case-sensitive. The blanks at the start of a tail count too: "DelTimPrn" needs
    // two before "(d)", while "DelTimSwaMin" needs one.
    const char* name;
    const char* tail;
    const char* section;
    LineKind kind;
    bool pad16;
};

// A keyword without a row here is reported as unknown and its value is not stored. The section
// strings must match the numbers in kSections, since the two are compared as text.
const KeywordSpec kKeywords[] = {
    // control section
    {"CallingProgram", "", "1", LineKind::Padded, false},
    {"CallingProgramVersion", " Version of calling program", "1", LineKind::Padded, false},
    {"InitYears", "", "1", LineKind::Padded, false},
    {"TimStart", "", "1", LineKind::Padded, false},
    {"TimEnd", "", "1", LineKind::Padded, false},
    {"AmaSysEnd", " (kg.ha-1)", "1", LineKind::Padded, false},
    {"ThetaTol", " (m3.m-3)", "1", LineKind::Padded, false},
    {"OptDelTimPrn", "", "1", LineKind::Padded, false},
    {"DelTimPrn", "  (d)", "1", LineKind::Padded, false},
    {"RepeatHydrology", "", "1", LineKind::Padded, false},
    {"OptHyd", "", "1", LineKind::Padded, false},
    {"DelTimSwaMin", " (d)", "1", LineKind::Padded, false},
    {"DelTimSwaMax", " (d)", "1", LineKind::Padded, false},
    {"PrintCumulatives", "", "1", LineKind::Padded, false},
    {"GWLTol", " (m)", "1", LineKind::Padded, false},
    {"MaxItSwa", "", "1", LineKind::Padded, false},
    {"OptHysteresis", "", "1", LineKind::Padded, false},
    {"PreHeaWetDryMin", " (cm)", "1", LineKind::Padded, false},
    {"OptScreen", "", "1", LineKind::Padded, false},
    {"OptPersistency", "", "1", LineKind::Padded, false},
    {"OptSys", "", "1", LineKind::Padded, false},
    {"OptPaddy", "", "1", LineKind::Padded, false},
    {"OptMacropore", "", "1", LineKind::Padded, false},
    // soil section
    {"SoilTypeID", "", "2", LineKind::Code, false},
    {"Location", "", "2", LineKind::Code, false},
    {"OptRho", "", "2", LineKind::Padded, false},
    {"ZPndMax", "         (m)", "2", LineKind::Padded, false},
    {"OptSolEvp", "", "2", LineKind::Padded, false},
    {"FacEvpSol", "       (-)", "2", LineKind::Padded, false},
    {"CofRedEvp", "       (cm1/2)", "2", LineKind::Padded, false},
    {"PrcMinEvp", "       (m.d-1)", "2", LineKind::Padded, false},
    {"OptCofDifRel", "", "2", LineKind::Padded, false},
    {"ExpDifLiqMilNom", " (-)", "2", LineKind::Padded, false},
    {"ExpDifLiqMilDen", " (-)", "2", LineKind::Padded, false},
    {"ExpDifGasMilNom", " (-)", "2", LineKind::Padded, false},
    {"ExpDifGasMilDen", " (-)", "2", LineKind::Padded, false},
    {"CofDifLiqTro", " (-)", "2", LineKind::Padded, false},
    {"ExpDifLiqTro", " (-)", "2", LineKind::Padded, false},
    {"CofDifGasTro", " (-)", "2", LineKind::Padded, false},
    {"ExpDifGasTro", " (-)", "2", LineKind::Padded, false},
    {"CofDifLiqCur", " (-)", "2", LineKind::Padded, false},
    {"ExpDifLiqCur", " (-)", "2", LineKind::Padded, false},
    {"CofDifGasCur", " (-)", "2", LineKind::Padded, false},
    {"ExpDifGasCur", " (-)", "2", LineKind::Padded, false},
    {"OptPnd", "", "2", LineKind::Padded, false},
    // weather and irrigation section
    {"MeteoStation", "", "3", LineKind::Padded, false},
    {"OptEvp", "", "3", LineKind::Padded, false},
    {"LatMet", " (degrees)", "3", LineKind::Padded, false},
    {"AltMet", " (m)", "3", LineKind::Padded, false},
    {"TemLboSta", "       (C)", "3", LineKind::Padded, false},
    {"OptIrr", "", "3", LineKind::Padded, false},
    {"IrrigationData", "", "3", LineKind::Padded, false},
    {"IrrigationScheme", "", "3", LineKind::Padded, false},
    {"FacPrc", " (-)", "3", LineKind::Padded, false},
    {"DifTem", " (C)", "3", LineKind::Padded, false},
    {"FacEvp", " (-)", "3", LineKind::Padded, false},
    {"OptRainfall", "", "3", LineKind::Padded, false},
    {"OptMetInp", "", "3", LineKind::Padded, false},
    {"OptTraRes", "", "3", LineKind::Padded, false},
    {"OptRainfallEvents", "", "3", LineKind::Padded, false},
    {"OptSnow", "", "3", LineKind::Padded, false},
    // lower boundary
    {"ZGrwLevSta", " (cm)", "4a", LineKind::Padded, false},
    {"OptLbo", "", "4a", LineKind::Padded, false},
    {"LowerBoundaryFile", "", "4a", LineKind::Padded, false},
    {"FlvLiqLboAvg", " (m.a-1)", "4a", LineKind::Padded, false},
    {"FlvLiqLboAmp", " (m.a-1)", "4a", LineKind::Padded, false},
    {"DayFlvLiqLboMax", "", "4a", LineKind::Padded, false},
    {"OptBotFlux", "", "4a", LineKind::Padded, false},
    {"OptShapeGrwLev", "", "4a", LineKind::Padded, false},
    {"HeaDraBase", " (m)", "4a", LineKind::Padded, false},
    {"RstAqt", " (d)", "4a", LineKind::Padded, false},
    {"HeaAqfAvg", " (m)", "4a", LineKind::Padded, false},
    {"HeaAqfAmp", " (m)", "4a", LineKind::Padded, false},
    {"DayHeaAqfMax", " (d)", "4a", LineKind::Padded, false},
    {"CofFncGrwLev", " (m.d-1)", "4a", LineKind::Padded, false},
    {"ExpFncGrwLev", " (m-1)", "4a", LineKind::Padded, false},
    // drainage
    {"OptDra", "", "4b", LineKind::Padded, false},
    {"OptSurDra", "", "4b", LineKind::Padded, false},
    {"NumDraLev", "", "4b", LineKind::Padded, false},
    {"SysDra_", "", "4b", LineKind::Padded, false},
    {"TypDra_", "", "4b", LineKind::Padded, false},
    {"RstDra_", " (d)", "4b", LineKind::Padded, true},
    {"RstInf_", " (d)", "4b", LineKind::Padded, true},
    {"DistDra_", " (m)", "4b", LineKind::Padded, true},
    {"ZDra_", " (m)", "4b", LineKind::Padded, true},
    {"ZSurWat_", " (m)", "4b", LineKind::Padded, true},
    // compounds
    {"SubstanceName", "", "5", LineKind::Code, false},
    {"OptDT50_", "", "5", LineKind::Code, false},
    {"OptCntLiqTraRef_", "", "5", LineKind::Code, false},
    {"MolMas_", " (g.mol-1)", "5", LineKind::Padded, false},
    {"DT50Ref_", " (d)", "5", LineKind::Padded, false},
    {"TemRefTra_", " (C)", "5", LineKind::Padded, false},
    {"ExpLiqTra_", " (-)", "5", LineKind::Padded, false},
    {"CntLiqTraRef_", " (kg.kg-1)", "5", LineKind::Padded, false},
    {"MolEntTra_", " (kJ.mol-1)", "5", LineKind::Padded, false},
    {"MolEntSor_", " (kJ.mol-1)", "5", LineKind::Padded, false},
    {"TemRefSor_", " (C)", "5", LineKind::Padded, false},
    {"OptCofFre_", "", "5", LineKind::Padded, false},
    {"KomEql_", " (L.kg-1)", "5", LineKind::Padded, false},
    {"KomEqlMax_", " (L.kg-1)", "5", LineKind::Padded, false},
    {"KomEqlAcid_", " (L.kg-1)", "5", LineKind::Padded, false},
    {"KomEqlBase_", " (L.kg-1)", "5", LineKind::Padded, false},
    {"pKa_", " (-)", "5", LineKind::Padded, false},
    {"pHCorrection", " (-)", "5", LineKind::Padded, false},
    {"KSorEql_", " (L.kg-1)", "5", LineKind::Padded, false},
    {"ConLiqRef_", " (mg.L-1)", "5", LineKind::Padded, false},
    {"ExpFre_", " (-)", "5", LineKind::Padded, false},
    {"PreVapRef_", " (Pa)", "5", LineKind::Padded, false},
    {"TemRefVap_", " (C)", "5", LineKind::Padded, false},
    {"SlbWatRef_", " (mg.L-1)", "5", LineKind::Padded, false},
    {"TemRefSlb_", " (C)", "5", LineKind::Padded, false},
    {"MolEntSlb_", " (kJ.mol-1)", "5", LineKind::Padded, false},
    {"MolEntVap_", " (kJ.mol-1)", "5", LineKind::Padded, false},
    {"CofDesRat_", " (d-1)", "5", LineKind::Padded, false},
    {"FacSorNeqEql_", " (-)", "5", LineKind::Padded, false},
    {"FacUpt_", " (-)", "5", LineKind::Padded, false},
    {"ThiAirBouLay", " (m)", "5", LineKind::Padded, false},
    {"OptDspCrp_", "", "5", LineKind::Padded, false},
    {"DT50DspCrp_", " (d)", "5", LineKind::Padded, false},
    {"DT50PenCrp_", " (d)", "5", LineKind::Padded, false},
    {"DT50VolCrp_", " (d)", "5", LineKind::Padded, false},
    {"DT50TraCrp_", " (d)", "5", LineKind::Padded, false},
    {"FacWasCrp_", " (m-1)", "5", LineKind::Padded, false},
    {"TemRefDif_", " (C)", "5", LineKind::Padded, false},
    {"CofDifWatRef_", " (m2.d-1)", "5", LineKind::Padded, false},
    {"CofDifAirRef_", " (m2.d-1)", "5", LineKind::Padded, false},
    // management
    {"ApplicationScheme", "", "6", LineKind::Code, false},
    {"ZTgt", " (m)", "6", LineKind::Padded, false},
    {"DelTimEvt", " (a)", "6", LineKind::Padded, false},
    {"DepositionScheme", "", "6", LineKind::Code, false},
    {"ZTil", " (m)", "6", LineKind::Padded, false},
    // crops
    {"CropCalendar", "", "7", LineKind::Code, false},
    {"RepeatCrops", "", "7", LineKind::Padded, false},
    {"OptLenCrp", "", "7", LineKind::Padded, false},
    {"HLim1_", " (cm)", "7", LineKind::Padded, false},
    {"HLim2_", " (cm)", "7", LineKind::Padded, false},
    {"HLim3U_", " (cm)", "7", LineKind::Padded, false},
    {"HLim3L_", " (cm)", "7", LineKind::Padded, false},
    {"HLim4_", " (cm)", "7", LineKind::Padded, false},
    {"RstEvpCrp_", " (s.m-1)", "7", LineKind::Padded, false},
    {"CofExtDif_", " (-)", "7", LineKind::Padded, false},
    {"CofExtDir_", " (-)", "7", LineKind::Padded, false},
    {"CofIntCrp_", " (cm)", "7", LineKind::Padded, false},
    {"TemSumSta_", " (C)", "7", LineKind::Padded, false},
    {"TemSumEmgAnt_", " (C)", "7", LineKind::Padded, false},
    {"TemSumAntMat_", " (C)", "7", LineKind::Padded, false},
    {"ZTensiometer_", " (m)", "7", LineKind::Padded, false},
    {"PreHeaIrrSta_", " (cm)", "7", LineKind::Padded, false},
    {"IrgThreshold_", " (mm)", "7", LineKind::Padded, false},
    // output control
    {"OptDelOutFiles", "", "8", LineKind::Padded, false},
    {"DateFormat", "", "8", LineKind::Padded, false},
    {"RealFormat", "", "8", LineKind::Padded, false},
    {"OutputDepths", "", "8", LineKind::Code, false},
    {"print_", "", "8", LineKind::Padded, false},
    {"OptAux", "", "8", LineKind::Padded, false},
    {"SoilReport", "", "8", LineKind::Padded, false},
    {"LeachingReport", "", "8", LineKind::Padded, false},
    {"TargetPercentile", " (%)", "8", LineKind::Padded, false},
    {"AirReport", "", "8", LineKind::Padded, false},
    {"DrainageReport", "", "8", LineKind::Padded, false},
};

// The trailing underscore is the sole mark of a name that takes a suffix, so a fixed name added to
// the table must not end in one.
bool IsSuffixed(const KeywordSpec& known)
{
    const std::string_view name = known.name;
    return !name.empty() && name.back() == '_';
}

// The keywords by name, made once: every line of a file looks its keyword up (a walk over the
// whole table that made each name a string took a third of the time of reading a file).
struct KeywordIndex {
    // The keys are views into the string literals of kKeywords, which live as long as the program,
    // so no copies are needed. A view of a temporary string would dangle here.
    std::unordered_map<std::string_view, const KeywordSpec*> exact; // the first of a name
    // Kept apart because a hash lookup cannot find a prefix; FindSpec walks this shorter list when
    // the exact lookup fails.
    std::vector<const KeywordSpec*> suffixed;
};

const KeywordIndex& Keywords()
{
    // A function-local static is built on the first call, once even with several threads, and is
    // only read afterwards.
    static const KeywordIndex index = [] {
        KeywordIndex made;
        for (const auto& known : kKeywords) {
            // emplace leaves an existing key alone, so if a name had two rows the earlier one
            // would count.
            if (IsSuffixed(known))
                made.suffixed.push_back(&known);
            else
                made.exact.emplace(known.name, &known);
        }
        return made;
    }();
    return index;
}

// What is known of a keyword name as written; exact names first, then the longest suffixed
// name it starts with.
const KeywordSpec* FindSpec(const String& word)
{
    // The result is null for an unknown word, and callers must test for that. The word
    // "DT50Ref_ABC" is not an exact name, so it is found through the prefix "DT50Ref_".
    const KeywordIndex& index = Keywords();
    if (const auto it = index.exact.find(std::string_view(word)); it != index.exact.end())
        return it->second;
    const KeywordSpec* best = nullptr;
    size_t bestLength = 0;
    for (const KeywordSpec* known : index.suffixed) {
        const std::string_view prefix = known->name;
        // substr clips at the end of a shorter word, so such a word just fails to match. The
        // length test makes the result independent of the table's order should one suffixed name
        // ever begin another.
        if (std::string_view(word).substr(0, prefix.size()) == prefix && prefix.size() > bestLength) {
            best = known;
            bestLength = prefix.size();
        }
    }
    return best;
}

// Builds the text that must follow the value, for ParseKeywordLine to compare as a whole. With
// pad16, "RstDra_1" has 8 characters, gets 8 blanks and then " (d)", 20 characters in total; a
// name of 16 or more gets no padding.
String ExpectedKeywordText(const KeywordSpec& known, const String& name)
{
    if (known.pad16) {
        String padded = name;
        if (padded.size() < 16)
            padded.append(16 - padded.size(), ' ');
        return padded + known.tail;
    }
    return name + known.tail;
}

// Table headings as the writer spells them; suffixed names take a crop identifier.
struct TableSpec {
    // The name as OpenTable extracts it, after the words "horizon" and "interpolate" have been
    // skipped.
    const char* name;
    const char* heading; // the whole line; for suffixed names the prefix before the suffix
    const char* section;
};

// The uneven blanks and the capital in "Table horizon LenDisLiq (m)" are part of the format:
// OpenTable compares the whole heading line, so tidying a string here would make it reject files
// that now pass.
const TableSpec kTables[] = {
    {"SoilProfile", "table SoilProfile", "2"},
    {"SoilProperties", "table  horizon SoilProperties", "2"},
    {"VanGenuchtenPar", "table  horizon VanGenuchtenPar", "2"},
    {"Rho", "table horizon     Rho             (kg.m-3)", "2"},
    {"LenDisLiq", "Table horizon LenDisLiq (m)", "2"},
    {"compounds", "table compounds", "5"},
    {"FraPrtDau", "table FraPrtDau (mol.mol-1)", "5"},
    {"FacZTra", "table horizon FacZTra (-)", "5"},
    {"FacZSor", "table horizon FacZSor (-)", "5"},
    {"Applications", "table Applications", "6"},
    {"TillageDates", "table TillageDates", "6"},
    {"CntSysEql", "table interpolate CntSysEql (mg.kg-1)", "6"},
    {"CntSysNeq", "table interpolate CntSysNeq (mg.kg-1)", "6"},
    {"FlmDep", "table    FlmDep   (kg.ha-1.d-1)", "6"},
    {"Crops", "table  Crops", "7"},
    {"IrrigationPeriods", "table  IrrigationPeriods", "7"},
    {"CrpPar_", "table  CrpPar_", "7"},
    {"RootDensity_", "table  RootDensity_", "7"},
    {"VerticalProfiles", "table VerticalProfiles", "8"},
    {"OutputDepths", "table OutputDepths (m)", "8"},
};

// 80 characters in all. ParseComment looks for exactly this line to end the run characterisation;
// a rule of another length passes as an ordinary comment.
const String kRule = "*" + String(79, '-');

// Case-sensitive. When s is shorter than the prefix, compare sees fewer characters and the result
// is false.
bool StartsWith(const String& s, const String& prefix)
{
    return s.compare(0, prefix.size(), prefix) == 0;
}

} // namespace

// ---------------------------------------------------------------- helpers

void ErrorList::Add(const String& file, int line, const String& text)
{
    errors_.push_back({file, line, text});
}

// Splits at blanks and tabs and drops empty pieces, so a blank line gives an empty vector. Callers
// that take words[0] or words.back() must have ruled out a blank line first, as ParseLine does.
std::vector<String> Words(const String& line)
{
    std::vector<String> words;
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t'))
            ++i;
        size_t start = i;
        while (i < line.size() && line[i] != ' ' && line[i] != '\t')
            ++i;
        // Trailing blanks lead to one more round with nothing in it; without this test an empty
        // word would end the list.
        if (i > start)
            words.push_back(line.substr(start, i - start));
    }
    return words;
}

namespace {

// Gives 1 to 12, or 0 when the text is not one of these exact spellings; "jan" and "JAN" give 0.
int MonthOfAbbreviation(const String& text)
{
    static const char* months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                   "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    for (int m = 0; m < 12; ++m)
        if (text == months[m])
            return m + 1;
    return 0;
}

// False for an empty string. The unsigned char parameter matters because isdigit is undefined for
// negative values, which a plain char above 127 can become.
bool AllDigits(const String& s)
{
    return !s.empty() && std::all_of(s.begin(), s.end(), [](unsigned char c) { return std::isdigit(c); });
}

} // namespace

// Day and month may have been written even when the result is false, so use them only after a true
// return. The day needs two digits: "1-Jan" has five characters and is refused.
bool ParseDayMonth(const String& text, int& day, int& month)
{
    // "dd-Mon"
    if (text.size() != 6 || text[2] != '-')
        return false;
    // The digit test holds both characters to 0-9, so a sign or a blank such as "+5" is refused
    // whatever the number reader would accept.
    if (ReadWholeNumber(std::string_view(text).substr(0, 2), day, 0, 99) != NumberRead::Ok || !AllDigits(text.substr(0, 2)))
        return false;
    month = MonthOfAbbreviation(text.substr(3, 3));
    // Must come before DaysInAMonth, so that the month passed there lies within 1 to 12.
    if (month == 0 || day < 1)
        return false;
    // 29 February is a valid day in year; any year decides later.
    return day <= DaysInAMonth(2000, month);
}

// The positions are fixed: day at 0, month at 3, year at 7. ParseDayMonth checks the first hyphen,
// this method the second.
bool ParseDateDMY(const String& text, TDateTime& date)
{
    // "dd-Mon-yyyy"
    if (text.size() != 11 || text[6] != '-')
        return false;
    int day = 0, month = 0;
    if (!ParseDayMonth(text.substr(0, 6), day, month))
        return false;
    int year = 0;
    if (!AllDigits(text.substr(7, 4)) || ReadWholeNumber(std::string_view(text).substr(7, 4), year, 0, 9999) != NumberRead::Ok)
        return false;
    // The real year settles 29 February here: "29-Feb-2001" passes ParseDayMonth, which measures
    // against the leap year 2000, and is refused at this point.
    return TryEncodeDate(year, month, day, date);
}

String FormatDateDMY(TDateTime date)
{
    // Two-digit days and four-digit years give the widths that ParseDateDMY demands. The quotes
    // make the hyphens literal text.
    return FormatDateTime("dd'-'mmm'-'yyyy", date);
}

// ---------------------------------------------------------------- reading

bool InputFile::Read(const String& path, ErrorList& errors)
{
    // Errors carry the file name without its folder; the message for a missing file adds the full
    // path. When Read fails before Parse, the object keeps what it held, because Parse does the
    // clearing.
    const String name = ExtractFileName(path);
    if (!FileExists(path)) {
        errors.Add(name, 0, "the input file " + Quoted(path) + " does not exist");
        return false;
    }
    String bytes;
    // The file may exist and still be unreadable, or disappear after the check above, so the
    // exception is turned into an entry in the list as well.
    try {
        bytes = ReadFileToString(path);
    } catch (const Exception& e) {
        errors.Add(name, 0, "the input file cannot be read: " + e.Message());
        return false;
    }
    // The list may already hold errors from elsewhere. Comparing counts judges this file alone, so
    // earlier errors do not make a sound file fail.
    const size_t before = errors.Count();
    Parse(bytes, name, errors);
    return errors.Count() == before;
}

// Clears the results of an earlier parse first, so one object can take several files in turn.
// Pointers handed out by Find, FindPrefix or FindTable before this call are invalid afterwards.
void InputFile::Parse(const String& bytes, const String& fileName, ErrorList& errors)
{
    fileName_ = fileName;
    keywords_.clear();
    tables_.clear();
    keywordIndex_.clear();
    runFields_.clear();
    // For both indexes -1 means "none yet". Starting sectionIndex_ at -1 also makes sectionIndex_
    // + 1 the expected section from the outset, namely 0 for section 1.
    openTable_ = -1;
    sectionIndex_ = -1;
    sawTitle_ = sawTrailer_ = inCharacterisation_ = false;
    lastRunField_.clear();

    int lineNo = 0;
    size_t pos = 0;
    // A last line without a line feed is still parsed, and a line feed at the very end adds no
    // empty line. Empty input runs no round at all and yields 11 errors: the title, nine sections
    // and the end line.
    while (pos < bytes.size()) {
        size_t end = bytes.find('\n', pos);
        String line = bytes.substr(pos, end == String::npos ? String::npos : end - pos);
        pos = end == String::npos ? bytes.size() : end + 1;
        // Lets files with CR LF line ends pass; the exact comparisons further on would fail with
        // the CR still attached.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        ++lineNo;
        ParseLine(line, lineNo, errors);
    }
    // Reported on the line where the table began, since the end of the file tells the reader
    // little about which table is open.
    if (openTable_ >= 0) {
        const TableEntry& t = tables_[openTable_];
        errors.Add(fileName_, t.line, "table " + Quoted(t.name) + " is not closed by \"end_table\"");
        openTable_ = -1;
    }
    if (!sawTitle_)
        errors.Add(fileName_, 0, "the header line \"* INPUT FILE for RavuzAVEDE calculation kernel\" is missing");
    // Covers the sections after the last one reached; gaps in between were reported by
    // ParseComment. A file that stops within section 6 gets errors for 7 and 8 here.
    for (int s = sectionIndex_ + 1; s < kSectionCount; ++s)
        errors.Add(fileName_, 0,
                   String("section ") + kSections[s].number + " (" + kSections[s].title + ") is missing");
    if (!sawTrailer_)
        errors.Add(fileName_, 0, "the file ends without the line \"* End of RavuzAVEDE input file\" (incomplete file)");
}

// The order of the tests matters. The open table comes first because a row can look like a keyword
// line; comments come before the end-line test, so comments and blank lines may still follow the
// end of the file.
void InputFile::ParseLine(const String& line, int lineNo, ErrorList& errors)
{
    if (openTable_ >= 0) {
        TableEntry& table = tables_[openTable_];
        const String trimmed = Trim(line);
        // Compared after trimming, so "end_table" may be indented, but its case must match.
        if (trimmed == "end_table") {
            openTable_ = -1;
            return;
        }
        if (trimmed.empty()) {
            errors.Add(fileName_, lineNo, "empty line inside table " + Quoted(table.name));
            return;
        }
        // Closing the table and passing the line on keeps a section heading from being swallowed,
        // which would otherwise set off false errors for all that follows.
        if (line[0] == '*') {
            // A comment cannot be a row: the table was left open.
            errors.Add(fileName_, table.line, "table " + Quoted(table.name) + " is not closed by \"end_table\"");
            openTable_ = -1;
            ParseComment(line, lineNo, errors);
            return;
        }
        const std::vector<String> words = Words(line);
        // The error is built before OpenTable runs, because that call appends to tables_ and may
        // move the entry that table refers to.
        if (SameText(words[0], "table")) {
            errors.Add(fileName_, lineNo,
                       "a table begins before table " + Quoted(table.name) + " (line " + IntToStr(table.line) +
                           ") is closed by \"end_table\"");
            openTable_ = -1;
            OpenTable(line, lineNo, errors);
            return;
        }
        // Rows are stored as written, with their line number, and their contents are not checked
        // here.
        table.rows.push_back({lineNo, line});
        return;
    }
    if (!line.empty() && line[0] == '*') {
        ParseComment(line, lineNo, errors);
        return;
    }
    if (Trim(line).empty())
        return; // spacer lines: empty or one blank
    if (sawTrailer_) {
        errors.Add(fileName_, lineNo, "text after the end of the input file");
        return;
    }
    // "* COMMENTS = first" followed by a line "second" gives the value "first", a line feed and
    // "second". Text before the first field is dropped without an error, and blank lines have
    // already been skipped above.
    if (sectionIndex_ < 0 && inCharacterisation_) {
        // A field of the run (its comments) may hold line breaks; its further lines carry no "*".
        if (!lastRunField_.empty())
            runFields_[lastRunField_] += "\n" + line;
        return;
    }
    // Keeps sectionIndex_ at 0 or more for the code below; ParseKeywordLine and AddKeyword use it
    // as an array index without a test of their own.
    if (sectionIndex_ < 0) {
        errors.Add(fileName_, lineNo, "text before section 1: " + Quoted(line));
        return;
    }
    const std::vector<String> words = Words(line);
    if (words[0] == "end_table") {
        errors.Add(fileName_, lineNo, "\"end_table\" without a table");
        return;
    }
    // Case is ignored because one heading in kTables begins with "Table".
    if (SameText(words[0], "table")) {
        OpenTable(line, lineNo, errors);
        return;
    }
    ParseKeywordLine(line, lineNo, errors);
}

// Some comment lines carry the file's structure, so they are parsed too. A comment that fits none
// of the forms below is accepted and ignored.
void InputFile::ParseComment(const String& line, int lineNo, ErrorList& errors)
{
    // Once the rule has been seen, a later comment that contains " = " is no longer taken for a
    // run field.
    if (line == kRule) {
        inCharacterisation_ = false;
        return;
    }
    const String text = line.size() >= 2 ? line.substr(2) : String();
    if (StartsWith(line, "* Section ")) {
        // 10 is the length of "* Section ". From "* Section 4a: Lower boundary flux" come the
        // number "4a" and the title "Lower boundary flux".
        const String rest = line.substr(10);
        const size_t colon = rest.find(": ");
        const String number = colon == String::npos ? rest : rest.substr(0, colon);
        const String title = colon == String::npos ? String() : rest.substr(colon + 2);
        int found = -1;
        for (int s = 0; s < kSectionCount; ++s)
            if (number == kSections[s].number)
                found = s;
        if (found < 0) {
            errors.Add(fileName_, lineNo, "unknown section " + Quoted(number));
            return;
        }
        // A wrong title does not stop the section from being entered; otherwise each keyword in it
        // would be reported as misplaced as well.
        if (title != kSections[found].title)
            errors.Add(fileName_, lineNo,
                       "section " + number + " must be titled " + Quoted(kSections[found].title));
        // In section 3, a heading for section 5 gives the order error with 4a as the expected
        // section, then 4a and 4b as missing, and parsing goes on in section 5.
        if (found != sectionIndex_ + 1) {
            const String expected = sectionIndex_ + 1 < kSectionCount ? kSections[sectionIndex_ + 1].number : "none";
            errors.Add(fileName_, lineNo, "section " + number + " is out of order (expected section " + expected + ")");
            // A repeated or earlier section does not move the index back. Its lines are judged
            // against the current section, and Parse does not report sections as missing that were
            // already passed.
            if (found <= sectionIndex_)
                return;
            for (int s = sectionIndex_ + 1; s < found; ++s)
                errors.Add(fileName_, lineNo,
                           String("section ") + kSections[s].number + " (" + kSections[s].title + ") is missing");
        }
        sectionIndex_ = found;
        return;
    }
    if (line == "* INPUT FILE for RavuzAVEDE calculation kernel") {
        sawTitle_ = true;
        return;
    }
    if (line == "* Run characterization:") {
        inCharacterisation_ = true;
        return;
    }
    if (line == "* End of RavuzAVEDE input file") {
        // The end line counts as seen even when it comes too early, so Parse then lists the
        // missing sections but does not also call the file incomplete.
        if (sectionIndex_ < kSectionCount - 1)
            errors.Add(fileName_, lineNo, "the end line comes before section 8");
        sawTrailer_ = true;
        return;
    }
    if (inCharacterisation_) {
        // Splits at the first " = ", so the value may contain another: "* Remark = a = b" gives
        // the field REMARK with the value "a = b".
        const size_t eq = text.find(" = ");
        if (eq != String::npos) {
            lastRunField_ = UpperCase(text.substr(0, eq));
            runFields_[lastRunField_] = text.substr(eq + 3);
        } else if (!text.empty() && text.back() == '=' && text.size() >= 2) {
            // A field without a value, such as "* COMMENTS =", has no blank after the sign and so
            // misses the test above. Setting lastRunField_ lets further lines still be added to
            // it.
            lastRunField_ = UpperCase(TrimRight(text.substr(0, text.size() - 1)));
            runFields_[lastRunField_] = String();
        }
    }
}

// Adds one entry whatever errors it finds. With an early return, the rows would be parsed as
// keyword lines and "end_table" would be reported as unpaired.
void InputFile::OpenTable(const String& line, int lineNo, ErrorList& errors)
{
    const std::vector<String> words = Words(line);
    // Word 0 is "table" itself. From "table interpolate CntSysEql (mg.kg-1)" the name becomes
    // "CntSysEql".
    size_t i = 1;
    while (i < words.size() && (words[i] == "horizon" || words[i] == "interpolate"))
        ++i;
    if (i >= words.size()) {
        errors.Add(fileName_, lineNo, "table without a name");
        // Still collect its rows so that its end does not look unpaired.
    }
    // An empty name skips the unknown-table and duplicate checks below. For a crop table, "table
    // CrpPar_Winter wheat" first gives "CrpPar_Winter", which is then extended to "CrpPar_Winter
    // wheat".
    String name = i < words.size() ? words[i] : String();
    // The per-crop tables end in the crop identifier, which may hold blanks.
    for (const char* prefix : {"CrpPar_", "RootDensity_"})
        if (StartsWith(name, prefix))
            name = TrimRight(line.substr(line.find(name)));
    const TableSpec* known = nullptr;
    for (const auto& t : kTables) {
        const String tname = t.name;
        const bool suffixed = tname.back() == '_';
        // A suffixed table needs at least one character after the underscore; "CrpPar_" alone
        // counts as unknown.
        if (suffixed ? StartsWith(name, tname) && name.size() > tname.size() : name == tname) {
            known = &t;
            break;
        }
    }
    const String section = sectionIndex_ >= 0 ? kSections[sectionIndex_].number : "";
    if (!name.empty() && !known) {
        errors.Add(fileName_, lineNo, "unknown table " + Quoted(name));
    } else if (known) {
        const String tname = known->name;
        // For a suffixed table the expected line is the heading prefix plus the file's own suffix:
        // "table  CrpPar_" and "Maize". The name was trimmed on the right, so trailing blanks in
        // the line show up as a difference.
        const String expected = tname.back() == '_' ? String(known->heading) + name.substr(tname.size()) : known->heading;
        if (line != expected)
            errors.Add(fileName_, lineNo, "the table heading reads " + Quoted(line) + " instead of " + Quoted(expected));
        if (section != known->section)
            errors.Add(fileName_, lineNo,
                       "table " + Quoted(name) + " belongs in section " + known->section + ", not in section " + section);
    }
    // Ignores case, as FindTable does. The repeated table is still stored, but FindTable returns
    // the first, so its rows are not reached by name.
    for (const auto& t : tables_)
        if (SameText(t.name, name) && !name.empty()) {
            errors.Add(fileName_, lineNo,
                       "table " + Quoted(name) + " occurs a second time (first on line " + IntToStr(t.line) + ")");
            break;
        }
    TableEntry entry;
    entry.name = name;
    entry.section = section;
    entry.line = lineNo;
    tables_.push_back(entry);
    // An index rather than a pointer, because a later push_back may move the entries. ParseLine
    // adds rows to this entry until it sets the index back to -1.
    openTable_ = static_cast<int>(tables_.size()) - 1;
}

// Expects a line that is not blank and a current section; ParseLine ensures both. The code form is
// tried first, since its last word settles the matter without regard to columns.
void InputFile::ParseKeywordLine(const String& line, int lineNo, ErrorList& errors)
{
    const String section = kSections[sectionIndex_].number;
    const String trimmedRight = TrimRight(line);
    const std::vector<String> words = Words(trimmedRight);

    // A code line: "<code> <keyword>", exactly one blank between them.
    const KeywordSpec* last = FindSpec(words.back());
    // A Padded line falls through here: its last word is a unit such as "(d)", which has no spec,
    // or a keyword whose kind is Padded.
    if (last && last->kind == LineKind::Code) {
        const String name = words.back();
        if (trimmedRight != line) {
            errors.Add(fileName_, lineNo, "blanks after keyword " + Quoted(name));
            return;
        }
        const String code = line.substr(0, line.size() - name.size());
        // The size test must come first, or code.size() - 2 would wrap around. Blanks inside the
        // code are allowed: "Vellmark polder Location" gives the code "Vellmark polder".
        if (code.size() < 2 || code.back() != ' ' || code[code.size() - 2] == ' ' || code[0] == ' ') {
            errors.Add(fileName_, lineNo,
                       "keyword " + Quoted(name) + " must follow its code after exactly one blank");
            return;
        }
        // The error does not stop the entry from being stored, unlike the section check for Padded
        // lines at the end of this method.
        if (section != last->section)
            errors.Add(fileName_, lineNo,
                       "keyword " + Quoted(name) + " belongs in section " + last->section + ", not in section " +
                           section);
        AddKeyword(name, code.substr(0, code.size() - 1), lineNo, errors);
        return;
    }

    // A keyword line: value column of 18 characters (17 in the compound section); a value of
    // that length or longer is followed by exactly one blank.
    const size_t width = section == "5" ? 17 : 18;
    String value;
    String rest;
    // True when the keyword starts right after the column. With width 18, "1.0" and 15 blanks are
    // followed by the keyword at index 18. The size test comes first to keep line[width] within
    // the line.
    if (line.size() > width && line[width - 1] == ' ' && line[width] != ' ') {
        const String column = line.substr(0, width);
        // A column of blanks gives an empty value; this is accepted and stored, as the test below
        // concerns leading blanks before a value.
        value = TrimRight(column);
        if (!value.empty() && value[0] == ' ') {
            errors.Add(fileName_, lineNo, "the value must begin in the first column: " + Quoted(line));
            return;
        }
        rest = line.substr(width);
    } else if (!line.empty() && line[0] != ' ') {
        // A value that fills the column ends at its first blank. One of exactly 18 characters has
        // its blank at index 18 and its keyword at index 19.
        const size_t blank = line.find(' ');
        value = line.substr(0, blank);
        if (blank == String::npos) {
            errors.Add(fileName_, lineNo, "a value without a keyword: " + Quoted(line));
            return;
        }
        // Catches a short value whose keyword is out of place: "1.0 FacPrc (-)" has a value of 3
        // characters, not padded to 18.
        if (value.size() < width) {
            errors.Add(fileName_, lineNo,
                       "the value " + Quoted(value) + " is not padded to the value column of " +
                           IntToStr(static_cast<int64_t>(width)) + " characters");
            return;
        }
        if (blank + 1 >= line.size() || line[blank + 1] == ' ') {
            errors.Add(fileName_, lineNo,
                       "a value of " + IntToStr(static_cast<int64_t>(width)) +
                           " characters or more must be followed by exactly one blank");
            return;
        }
        rest = line.substr(blank + 1);
    } else {
        // The message counts columns from 1, hence width + 1.
        errors.Add(fileName_, lineNo, "the keyword is not in column " + IntToStr(static_cast<int64_t>(width + 1)) +
                                          ": " + Quoted(line));
        return;
    }

    const std::vector<String> restWords = Words(rest);
    String name = restWords.empty() ? String() : restWords[0];
    const KeywordSpec* known = FindSpec(name);
    // A crop identifier may hold blanks: the name then runs up to the keyword's fixed tail.
    if (known && IsSuffixed(*known) && !known->pad16) {
        // "HLim1_Winter wheat (cm)" loses the tail " (cm)" and leaves the name "HLim1_Winter
        // wheat". Names with pad16 are left out because their padding would become part of the
        // name. If the tail does not match, the first word stays and the comparison below reports
        // the line.
        const String tail = known->tail;
        if (rest.size() > tail.size() && rest.compare(rest.size() - tail.size(), tail.size(), tail) == 0)
            name = rest.substr(0, rest.size() - tail.size());
    }
    if (!known || known->kind != LineKind::Padded) {
        errors.Add(fileName_, lineNo, "unknown keyword " + Quoted(name));
        return;
    }
    // Rebuilding the text and comparing it whole checks the unit, the padding and trailing text in
    // one step.
    const String expected = ExpectedKeywordText(*known, name);
    if (rest != expected) {
        errors.Add(fileName_, lineNo, "the keyword text reads " + Quoted(rest) + " instead of " + Quoted(expected));
        return;
    }
    if (section != known->section) {
        errors.Add(fileName_, lineNo,
                   "keyword " + Quoted(name) + " belongs in section " + known->section + ", not in section " + section);
        return;
    }
    AddKeyword(name, value, lineNo, errors);
}

// Keys are in upper case, so names that differ only in case count as the same keyword. Three
// pHCorrection lines get the keys PHCORRECTION, PHCORRECTION#2 and PHCORRECTION#3, while
// entry.name stays as written in the file.
void InputFile::AddKeyword(const String& name, const String& value, int lineNo, ErrorList& errors)
{
    String key = UpperCase(name);
    // The pH correction has no compound code: the writer repeats it for every compound with
    // pH-dependent sorption. The k-th repetition is kept as "pHCorrection#k".
    if (key == "PHCORRECTION") {
        for (int k = 2; keywordIndex_.count(key); ++k)
            key = "PHCORRECTION#" + IntToStr(k);
    }
    auto it = keywordIndex_.find(key);
    // The first value stands; the later one is reported and dropped.
    if (it != keywordIndex_.end()) {
        errors.Add(fileName_, lineNo,
                   "keyword " + Quoted(name) + " occurs a second time (first on line " +
                       IntToStr(keywords_[it->second].line) + ")");
        return;
    }
    KeywordEntry entry;
    entry.name = name;
    entry.value = value;
    entry.section = kSections[sectionIndex_].number;
    entry.line = lineNo;
    // Must come before push_back, since the current size is the position the new entry will take.
    // Positions stay right when keywords_ grows, which pointers might not.
    keywordIndex_[key] = keywords_.size();
    keywords_.push_back(entry);
}

// ---------------------------------------------------------------- lookups

const KeywordEntry* InputFile::Find(const String& name) const
{
    // Returns null for a name that is not in the file. The n-th repeated pH correction is found by
    // its numbered key, for example "pHCorrection#2".
    auto it = keywordIndex_.find(UpperCase(name));
    if (it == keywordIndex_.end())
        return nullptr;
    const KeywordEntry* entry = &keywords_[it->second];
    // Set although the method is const, so a lookup has a side effect: a mere test for presence
    // marks the entry as used too.
    entry->used = true;
    return entry;
}

// Gives the matches in file order and marks each as used; the vector is empty when there are none.
// Repeated pHCorrection entries all match their plain name, since the numbering exists in the key
// alone.
std::vector<const KeywordEntry*> InputFile::FindPrefix(const String& prefix) const
{
    std::vector<const KeywordEntry*> found;
    for (const auto& k : keywords_)
        if (StartsText(prefix, k.name)) {
            k.used = true;
            found.push_back(&k);
        }
    return found;
}

const TableEntry* InputFile::FindTable(const String& name) const
{
    // Returns the first match in file order, so a duplicate is neither returned nor marked.
    for (const auto& t : tables_)
        if (SameText(t.name, name)) {
            t.used = true;
            return &t;
        }
    return nullptr;
}

String InputFile::RunField(const String& fieldName) const
{
    // The key is put in upper case as ParseComment stored it. A missing field and a field without
    // a value both give an empty string, so the caller cannot tell them apart.
    auto it = runFields_.find(UpperCase(fieldName));
    return it == runFields_.end() ? String() : it->second;
}

int YearOf(TDateTime date)
{
    int y = 0, m = 0, d = 0;
    DecodeDate(date, y, m, d);
    return y;
}

// Adds the quotes without escaping, so a quote inside the text stays as it is.
String Quoted(const String& s)
{
    return "\"" + s + "\"";
}

} // namespace quelmmodel
