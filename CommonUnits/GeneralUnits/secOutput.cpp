/*
 * Writes one block of the kernel's input file as text lines into the caller's list, in a fixed
 * order: profile dates, format options, output depths, print switches and constant lines. Two
 * queries live side by side: one keeps the run's print switches from start to end, the other is
 * reused for the dates and then for the depths. The switches are read twice, first to decide
 * whether profile dates are written and later to give each its print line, so their query must
 * stay open in between.
 */
#include "CommonUnits/GeneralUnits/secOutput.h"

#include "CommonUnits/GeneralUnits/dmQuelm_Unit.h"

#include <map>
#include <memory>

namespace {

// The vertical-profile switches; one of them on lets the profile dates through.
const char* const kProfileSwitches[] = {"CONGAS_VPRF",    "CONLIQ_VPRF",    "CONSYS_VPRF", "CONSYSEQL_VPRF",
                                        "CONSYSNEQ_VPRF", "PREHEA_VPRF",    "TEM_VPRF",    "THETA_VPRF"};

} // namespace

void TSectionOutput::WriteBody(TStrings* list, int runId)
{
    Assert(list != nullptr, "", "CommonUnits\\GeneralUnits\\secOutput", 37);
    TTable* runs = dmQuelm->tblRuns;
    std::unique_ptr<TQuery> variables(dmQuelm->NewQuery());
    dmQuelm->QueryPrintVariables(runId, variables.get());
    std::unique_ptr<TQuery> query(dmQuelm->NewQuery());
    TQuery* q = query.get();

    list->Add("table VerticalProfiles");
    bool profiles = false;
    // One switch that is on is enough; after it the || skips reading the others. The stored value
    // is compared in upper case, so its letter case does not matter.
    for (const char* name : kProfileSwitches)
        profiles = profiles || UpperCase(FieldText(variables.get(), name)) == YES_UPPER;
    // The dates are queried only when a switch is on. The table's header and end line are written
    // either way, so a run without profiles gets an empty table, not a missing one.
    if (profiles && dmQuelm->QueryVertProfDates(runId, q))
        for (q->First(); !q->Eof(); q->Next())
            list->Add(DateField(q->FieldByName("OUTPUTDATE")->AsDateTime(), VALUE_COLUMN_WIDTH));
    list->Add("end_table");

    // The meaning is reversed here: a run with DetailedOutput on gets the "no" text for
    // OptDelOutFiles, and one with it off gets the "yes" text.
    list->Add(KeyLine(YesNoText(!dmQuelm->LookupYesNo(runs, runId, "DetailedOutput", "RunID")), "OptDelOutFiles"));
    list->Add(KeyLine(dmQuelm->LookupString(runs, runId, "OptDateFormatCode", "RunID"), "DateFormat"));
    list->Add(KeyLine(dmQuelm->LookupString(runs, runId, "RealFormat", "RunID"), "RealFormat"));
    // Only these three codes write anything about depths; any other value, an empty one included,
    // leaves the block out.
    const String depthType = UpperCase(dmQuelm->LookupString(runs, runId, "OptOutputDepthTypeCode", "RunID"));
    if (depthType == "OTHER") {
        list->Add("table OutputDepths (m)");
        if (dmQuelm->QueryOutputDepths(runId, q))
            for (q->First(); !q->Eof(); q->Next())
                list->Add(PadRight(FieldReal(q, "OUTPUTDEPTH"), 10));
        list->Add("end_table");
    } else if (depthType == "ALL") {
        list->Add("All OutputDepths");
    } else if (depthType == "NONE") {
        list->Add("None OutputDepths");
    }

    if (variables->Active() && !variables->IsEmpty()) {
        const std::map<String, String> names = dmQuelm->PrintVariableNames();
        // Starts at 1, so the first field gets no print line: with 9 fields, fields 1 to 8 are
        // written.
        for (int i = 1; i < variables->FieldCount(); ++i) {
            const TField* field = variables->Fields(i);
            // The lookup uses the upper-case field name, so the dictionary's keys must be in upper
            // case to match. A miss ends the whole method, with the lines added so far still in
            // the list.
            const auto known = names.find(UpperCase(field->FieldName()));
            const String name = known == names.end() ? String() : known->second;
            // A switch that the dictionary does not know would give the kernel a keyword
            // without a name.
            if (name.empty())
                throw Exception("The output variable " + field->FieldName() +
                                " of the run has no row in the dictionary of output variables "
                                "(RUNPRINTVARIABLESDICTIONARY); the input file cannot name it.");
            const String value = field->AsString();
            list->Add(KeyLine(value, "print_" + name));
            // This one switch drives two keywords: its value is written under its own dictionary
            // name and again as print_FlvLiqGrwSur.
            if (UpperCase(field->FieldName()) == "STOCAP")
                list->Add(KeyLine(value, "print_FlvLiqGrwSur"));
        }
    }

    static const char* const kFixed[][2] = {
        {"None", "OptAux"}, {"No", "SoilReport"},  {"Yes", "LeachingReport"}, {"90.0", "TargetPercentile (%)"},
        {"No", "AirReport"}, {"No", "DrainageReport"},
    };
    // Each pair holds the value first and the keyword second, the argument order of KeyLine.
    for (const auto& line : kFixed)
        list->Add(KeyLine(line[0], line[1]));
    list->Add(" ");
}
