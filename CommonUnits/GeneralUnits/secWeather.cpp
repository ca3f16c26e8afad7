/*
 * Writes the weather and irrigation lines of a run and has the data files they refer to written
 * along the way. The meteo file comes before the first line, so a failure there leaves the list
 * untouched. One query serves first the station and then the irrigation type, which fixes the
 * order: the station's values must be read before the second query runs.
 */
#include "CommonUnits/GeneralUnits/secWeather.h"

#include "CommonUnits/GeneralUnits/dmQuelm_Unit.h"

#include <memory>

namespace {

// Irrigation types without an irrigation data file (compared in upper case).
const char* const kTypesWithoutData[] = {"NO", "SPRINKLER_AUTO", "SURFACE_AUTO", "SPRINKLER_WEEKLY"};

} // namespace

bool IrrigationTypeHasDataFile(const String& type)
{
    // Only the listed types give false; an unknown or empty type counts as having a data file.
    // "Sprinkler_Weekly" becomes SPRINKLER_WEEKLY, is found and gives false.
    const String upper = UpperCase(type);
    for (const char* t : kTypesWithoutData)
        if (upper == t)
            return false;
    return true;
}

void TSectionWeather::WriteBody(TStrings* list, int runId)
{
    if (list == nullptr)
        return;
    std::unique_ptr<TQuery> q(dmQuelm->NewQuery());
    if (!q)
        return;
    dmQuelm->QueryMeteoStationOfRun(runId, q.get());
    const String station = FieldText(q.get(), "METEOSTATIONCODE");
    // The kernel reads "<station>.met" from its current folder, the work folder.
    // a weather file that cannot be written stops the input file here, with the reason
    if (dmQuelm->WriteMeteoFile(station).empty())
        throw EInOutError(dmQuelm->MeteoFileError());
    list->Add(KeyLine(station, "MeteoStation"));
    const String evaporation = dmQuelm->EvaporationOptionOfRun(runId);
    list->Add(KeyLine(evaporation, "OptEvp"));
    // Only this option gets the station's position lines. They are read here because the query
    // still holds the station.
    if (UpperCase(evaporation) == "PENMAN") {
        list->Add(KeyLine(FieldReal(q.get(), "LATITUDE"), "LatMet (degrees)"));
        list->Add(KeyLine(FieldReal(q.get(), "ALTITUDE"), "AltMet (m)"));
    }
    const String location = dmQuelm->LookupString(dmQuelm->tblRuns, runId, "LocationCode", "RunID");
    const String scheme = dmQuelm->LookupString(dmQuelm->tblRuns, runId, "IrrigationSchemeCode", "RunID");
    list->Add(KeyLine(RealText(dmQuelm->LookupFloatByCode(dmQuelm->tblLocations, location, "TemLboSta", "LocationCode")),
                      "TemLboSta       (C)"));
    // Replaces the station's row in the shared query; no station field can be read after this.
    dmQuelm->QueryIrrigationTypeOfRun(runId, q.get());
    const String type = FieldText(q.get(), "IRRIGATIONTYPECODE");
    list->Add(KeyLine(type, "OptIrr"));
    if (IrrigationTypeHasDataFile(type)) {
        list->Add(KeyLine(scheme, "IrrigationData"));
        dmQuelm->WriteIrrigationFile(scheme);
    }
    // Written for every irrigation type, also for those that get no IrrigationData line.
    list->Add(KeyLine(scheme, "IrrigationScheme"));
    static const char* const kFixed[][2] = {
        {"1.0", "FacPrc (-)"},    {"0.0", "DifTem (C)"},   {"1.0", "FacEvp (-)"},     {"No", "OptRainfall"},
        {"Daily", "OptMetInp"},   {"Laminar", "OptTraRes"}, {"No", "OptRainfallEvents"}, {"No", "OptSnow"},
    };
    for (const auto& line : kFixed)
        list->Add(KeyLine(line[0], line[1]));
    list->Add(" ");
}
