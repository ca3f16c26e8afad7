/*
 * Builds the compound section of a model input as text lines in a string list, from database rows.
 * WriteBody finds the run's substance, expands it into a list of compound codes, loads one row per
 * code and then writes the section block by block, with the compounds in list order inside each
 * block. Most parameters are a padded value followed by a keyword, the compound code and a unit,
 * and the constant tables drive the plain numeric ones. WriteDepthFactors and WriteSorption add
 * the parts that depend on the soil profile and on the sorption option.
 */
#include "CommonUnits/GeneralUnits/secCompound.h"

#include "CommonUnits/GeneralUnits/Metaboliet.h"
#include "CommonUnits/GeneralUnits/dmQuelm_Unit.h"

#include "platform/framework/Dialogs.h"

#include <array>
#include <map>
#include <memory>
#include <utility>
#include <vector>

namespace {

// The value column of this section is one narrower than elsewhere.
constexpr int kCompoundColumn = 17;

// One numeric parameter, turned into a line by realLines in WriteBody. The code goes between
// keyword and unit, so for a compound X the first entry of kTransformation gives the value of
// DT50REF followed by "DT50Ref_X (d)". The unit strings start with a blank because nothing else
// separates them from the code.
struct TRealLine {
    const char* field;
    const char* keyword; // the keyword before the code
    const char* unit;    // after the code
};

// The order of entries here and in the tables below is the order of the output lines.
const TRealLine kTransformation[] = {
    {"DT50REF", "DT50Ref_", " (d)"},
    {"TEMREFTRA", "TemRefTra_", " (C)"},
    {"EXPLIQTRA", "ExpLiqTra_", " (-)"},
    {"CNTLIQTRAREF", "CntLiqTraRef_", " (kg.kg-1)"},
    {"MOLENTTRA", "MolEntTra_", " (kJ.mol-1)"},
};
const TRealLine kVolatilisation[] = {
    {"PREVAPREF", "PreVapRef_", " (Pa)"},      {"TEMREFVAP", "TemRefVap_", " (C)"},
    {"SLBWATREF", "SlbWatRef_", " (mg.L-1)"},  {"TEMREFSLB", "TemRefSlb_", " (C)"},
    {"MOLENTSLB", "MolEntSlb_", " (kJ.mol-1)"}, {"MOLENTVAP", "MolEntVap_", " (kJ.mol-1)"},
};
const TRealLine kNonEquilibrium[] = {
    {"COFDESRAT", "CofDesRat_", " (d-1)"},
    {"FACSORNEQEQL", "FacSorNeqEql_", " (-)"},
};
const TRealLine kUptake[] = {{"FACUPT", "FacUpt_", " (-)"}};
const TRealLine kCanopy[] = {
    {"DT50DSPCRP", "DT50DspCrp_", " (d)"}, {"DT50PENCRP", "DT50PenCrp_", " (d)"},
    {"DT50VOLCRP", "DT50VolCrp_", " (d)"}, {"DT50TRACRP", "DT50TraCrp_", " (d)"},
    {"FACWASCRP", "FacWasCrp_", " (m-1)"},
};
const TRealLine kDiffusion[] = {
    {"TEMREFDIF", "TemRefDif_", " (C)"},
    {"COFDIFWATREF", "CofDifWatRef_", " (m2.d-1)"},
    {"COFDIFAIRREF", "CofDifAirRef_", " (m2.d-1)"},
};

// One compound of the list with its Substances row (an empty query when it has none).
struct TCompound {
    // Names the compound in the tables and the OptDT50 lines, and is the key for the
    // transformation and depth factor lookups. The parameter lines use Code() instead.
    String listCode;             // the code as the compound list holds it
    std::unique_ptr<TQuery> row;
    String code;                 // SUBSTANCECODE of the row, empty without one
    const String& Code() const { return code; }
};

// Pads the value to the column width, so that the keywords of shorter values line up: "20" is
// widened to 17 characters and the keyword follows directly.
String Line(const String& value, const String& keyword)
{
    return PadRight(value, kCompoundColumn) + keyword;
}

} // namespace

// Depth factors per horizon of the run's soil profile; a compound without its own factor
// for a horizon takes the horizon's default. Horizons are named by their own sequence
// numbers, so a gap in the numbering does not move values to another horizon.
void TSectionCompound::WriteDepthFactors(TStrings* list, int runId, const std::vector<String>& codes)
{
    // The profile is reached in two steps, from run to location and from location to soil profile.
    std::unique_ptr<TQuery> loc(dmQuelm->OpenSql("SELECT LOCATIONCODE FROM RUNS WHERE RUNID=" + IntToStr(runId)));
    const String location = FieldText(loc.get(), "LOCATIONCODE");
    std::unique_ptr<TQuery> prof(dmQuelm->OpenSql("SELECT SOILPROFILECODE FROM LOCATIONS WHERE LOCATIONCODE=" +
                                                  QuotedStr(location)));
    // Quoted once here, because both queries below paste it into their SQL as it stands.
    const String profile = QuotedStr(FieldText(prof.get(), "SOILPROFILECODE"));
    // The profile's horizons with their own factors, and the compounds' factors by horizon, each
    // read once: a profile of many horizons and a substance of many metabolites ask for many.
    std::vector<String> horizons;
    // Holds FACZTRA at index 0 and FACZSOR at index 1, as compoundFactors does. The writing loop
    // picks by that index, so the column order in both queries must stay in step with it.
    std::map<String, std::array<String, 2>> horizonFactors;
    {
        std::unique_ptr<TQuery> h(dmQuelm->OpenSql(
            "SELECT HORIZONSEQNO, FACZTRA, FACZSOR FROM SOILPROFILESXSOILBUILDINGBLOCKS WHERE SOILPROFILECODE=" + profile +
            " ORDER BY HORIZONSEQNO"));
        // The vector keeps the numeric order of the query. The map cannot supply it, since its
        // keys are text and "10" may sort before "2".
        for (h->First(); !h->Eof(); h->Next()) {
            horizons.push_back(h->Fields(0)->AsString());
            horizonFactors[horizons.back()] = {h->Fields(1)->AsString(), h->Fields(2)->AsString()};
        }
    }
    std::map<std::pair<String, String>, std::array<String, 2>> compoundFactors; // by horizon and compound
    {
        std::unique_ptr<TQuery> d(dmQuelm->OpenSql(
            "SELECT HORIZONSEQNO, SUBSTANCECODE, FACZTRA, FACZSOR FROM DEPTHDEPENDENTSUBSTPROPERTIES WHERE SOILPROFILECODE=" +
            profile));
        for (d->First(); !d->Eof(); d->Next())
            compoundFactors[{d->Fields(0)->AsString(), d->Fields(1)->AsString()}] = {d->Fields(2)->AsString(),
                                                                                     d->Fields(3)->AsString()};
    }
    // Writes two tables of the same shape, one per factor. With codes A and B, a horizon 1 whose
    // default is 0.5 and an own factor of 0.3 for A only, the header is "hor A B" and the row "1
    // 0.3 0.5".
    for (const size_t factor : {size_t(0), size_t(1)}) {
        list->Add("table horizon " + String(factor == 0 ? "FacZTra" : "FacZSor") + " (-)");
        String header = "hor";
        for (const String& code : codes)
            header += " " + code;
        list->Add(header);
        for (const String& h : horizons) {
            String row = h;
            for (const String& code : codes) {
                // The key is horizon first, then compound, as it was filled above. Using find
                // rather than the index operator keeps a missing pair from being inserted with
                // empty factors, which would hide the horizon's default.
                const auto own = compoundFactors.find({h, code});
                row += " " + (own != compoundFactors.end() ? own->second : horizonFactors[h])[factor];
            }
            list->Add(row);
        }
        list->Add("end_table");
    }
}

// a compound's sorption, by its option
void TSectionCompound::WriteSorption(TStrings* list, const TDataSet* row, const String& code)
{
    list->Add(Line(FieldReal(row, "MOLENTSOR"), "MolEntSor_" + code + " (kJ.mol-1)"));
    list->Add(Line(FieldReal(row, "TEMREFSOR"), "TemRefSor_" + code + " (C)"));
    const String option = FieldText(row, "OPTCOFFRECODE");
    list->Add(Line(option, "OptCofFre_" + code));
    // Only the comparison ignores case; the line above writes the option as stored.
    const String upper = UpperCase(option);
    if (upper == "PH-INDEPENDENT") {
        list->Add(Line(FieldReal(row, "KOMEQL"), "KomEql_" + code + " (L.kg-1)"));
        // One stored value serves both keywords here, so the two lines carry the same number.
        list->Add(Line(FieldReal(row, "KOMEQL"), "KomEqlMax_" + code + " (L.kg-1)"));
    } else if (upper == "PH-DEPENDENT") {
        list->Add(Line(FieldReal(row, "KOMEQLACID"), "KomEqlAcid_" + code + " (L.kg-1)"));
        list->Add(Line(FieldReal(row, "KOMEQLBASE"), "KomEqlBase_" + code + " (L.kg-1)"));
        list->Add(Line(FieldReal(row, "PKA"), "pKa_" + code + " (-)"));
        list->Add(Line(FieldReal(row, "PHCORRECTION"), "pHCorrection (-)"));
    } else if (upper == "USERDEFINED") {
        list->Add(Line(FieldReal(row, "KSOREQL"), "KSorEql_" + code + " (L.kg-1)"));
    } else {
        MessageDlg("Internal error", mtError, {mbOK}, 0);
    }
    list->Add(Line(FieldReal(row, "CONLIQREF"), "ConLiqRef_" + code + " (mg.L-1)"));
    list->Add(Line(FieldReal(row, "EXPFRE"), "ExpFre_" + code + " (-)"));
}

void TSectionCompound::WriteBody(TStrings* list, int runId)
{
    // Tested before any query runs, so a null list costs no database work.
    if (list == nullptr)
        return;
    const String substance = dmQuelm->SubstanceCodeOfRun(runId);
    const TMetaboliet tree(substance);
    TStringList codes;
    CollectCompounds(tree, codes);
    // A single entry equal to NO_UPPER, in any case, means no compound: the section is then just
    // an empty table, without even the SubstanceName line.
    if (codes.Count() == 1 && UpperCase(codes[0]) == NO_UPPER) {
        list->Add("table compounds");
        list->Add("end_table");
        return;
    }

    std::vector<TCompound> compounds;
    for (int i = 0; i < codes.Count(); ++i) {
        // Each compound owns its query, which stays open until WriteBody ends because every later
        // block reads from it. The code can be read only after QuerySubstance has filled the row.
        TCompound c{codes[i], std::unique_ptr<TQuery>(dmQuelm->NewQuery()), String()};
        dmQuelm->QuerySubstance(codes[i], c.row.get());
        c.code = FieldText(c.row.get(), "SUBSTANCECODE");
        // The unique_ptr member makes TCompound move-only, so it has to be moved into the vector.
        compounds.push_back(std::move(c));
    }
    auto real = [](const TCompound& c, const char* field) { return FieldReal(c.row.get(), field); };
    // The table parameter is generic because the tables are arrays of different lengths; passing
    // them by reference keeps the length for the range loop.
    auto realLines = [&](const TCompound& c, const auto& table) {
        for (const TRealLine& l : table)
            list->Add(Line(real(c, l.field), l.keyword + c.Code() + l.unit));
    };

    list->Add(substance + " SubstanceName");
    list->Add("table compounds");
    for (const TCompound& c : compounds)
        list->Add(c.listCode);
    list->Add("end_table");
    for (const TCompound& c : compounds)
        list->Add("EqlDom_Input OptDT50_" + c.listCode);
    for (const TCompound& c : compounds)
        list->Add(Line(real(c, "MOLMAS"), "MolMas_" + c.Code() + " (g.mol-1)"));

    list->Add("table FraPrtDau (mol.mol-1)");
    {
        // One query object is reused for all compounds. A compound for which QueryTransformations
        // returns false is skipped before the rows are read, so it adds no line to the table.
        std::unique_ptr<TQuery> q(dmQuelm->NewQuery());
        for (const TCompound& c : compounds) {
            if (!dmQuelm->QueryTransformations(c.listCode, q.get()))
                continue;
            for (q->First(); !q->Eof(); q->Next())
                list->Add(FieldText(q.get(), "FRAPRTDAU") + " " + c.listCode + " -> " + FieldText(q.get(), "SUBSTANCECODEOUT"));
        }
    }
    list->Add("end_table");

    for (const TCompound& c : compounds) {
        // Any value other than yes, an empty one included, gives NonOptimumConditions.
        const bool optimum = UpperCase(FieldText(c.row.get(), "OPTCNTLIQTRAREF")) == YES_UPPER;
        list->Add(String(optimum ? "OptimumConditions" : "NonOptimumConditions") + " OptCntLiqTraRef_" + c.Code());
        realLines(c, kTransformation);
    }

    // The list codes are passed on so that the column headings match the names in the compounds
    // table.
    std::vector<String> listCodes;
    for (const TCompound& c : compounds)
        listCodes.push_back(c.listCode);
    WriteDepthFactors(list, runId, listCodes);

    for (const TCompound& c : compounds)
        WriteSorption(list, c.row.get(), c.Code());
    for (const TCompound& c : compounds)
        realLines(c, kVolatilisation);
    for (const TCompound& c : compounds)
        realLines(c, kNonEquilibrium);
    for (const TCompound& c : compounds)
        realLines(c, kUptake);
    {
        std::unique_ptr<TQuery> q(dmQuelm->NewQuery());
        dmQuelm->QueryLocationOfRun(runId, q.get());
        // Belongs to the run's location, not to a compound, so it is written once and its keyword
        // carries no code.
        list->Add(Line(FieldReal(q.get(), "THIAIRBOULAY"), "ThiAirBouLay (m)"));
    }
    for (const TCompound& c : compounds) {
        // A text option, so it is read with FieldText and stays out of kCanopy, whose entries all
        // go through FieldReal.
        list->Add(Line(FieldText(c.row.get(), "OPTDSPCRP"), "OptDspCrp_" + c.Code()));
        realLines(c, kCanopy);
    }
    for (const TCompound& c : compounds)
        realLines(c, kDiffusion);
}
