// The per-run queries that the input-file writer reads, and the lookups of single values by key.
#include "CommonUnits/GeneralUnits/dmQuelm_Unit.h"

#include "CommonUnits/GeneralUnits/Utils_Sql_Unit.h"
#include "platform/framework/Dialogs.h"

namespace {
// Run ids are numbers, so their text goes into a WHERE clause bare. Codes are text keys and go
// through QuotedStr instead.
String RunKey(int runId)
{
    return IntToStr(runId);
}
} // namespace

// Gives an unopened query without SQL, bound to the same database as dbDatabase. The caller owns
// it; the callers here hold it in a unique_ptr at once.
TQuery* TdmQuelm::NewQuery()
{
    auto* query = new TQuery();
    query->DatabaseName = dbDatabase->DatabaseName();
    return query;
}

// Hands back an open query standing on its first row, which the caller must free. Unlike OpenQuery
// it shows no message: a database error reaches the caller as an exception.
TQuery* TdmQuelm::OpenSql(const String& sql)
{
    // Held here until release, so that an exception from Prepare or Open frees the query.
    std::unique_ptr<TQuery> query(NewQuery());
    query->SQL.Add(sql);
    query->Prepare();
    query->Open();
    query->First();
    return query.release();
}

// Runs the SQL lines in a query that the caller owns and may reuse for one statement after
// another. True means that the statement ran, not that it found rows, so callers still have to
// test for an empty result. False means that it failed and that the person has been told.
bool TdmQuelm::OpenQuery(TQuery* query, const std::vector<String>& lines)
{
    // Only the error message uses this text; the query gets the lines one by one. It is built
    // before the try block so that the handler can still read it. Lines "A" and "B" become "A", a
    // line break and "B".
    String joined;
    for (const String& line : lines)
        joined += (joined.empty() ? "" : "\r\n") + line;
    try {
        // The query may still be open on an earlier statement. Without the clear, the new lines
        // would be added below the old ones.
        query->Close();
        query->SQL.Clear();
        for (const String& line : lines)
            query->SQL.Add(line);
        query->Open();
        query->First();
        return true;
    } catch (const std::exception& e) {
        // The failure is told here with the whole statement, so a caller only has to stop when it
        // gets false.
        MessageDlg("Error in query.\rSQL= \"" + joined + "\", Message= \"" + e.what() + "\"", mtError, {mbOK}, 0);
        return false;
    }
}

// The inner join leaves no row when the run's SubstanceCode is not in Substances; the result is
// then empty and the method still returns true.
bool TdmQuelm::QuerySubstanceOfRun(int runId, TQuery* query)
{
    return OpenQuery(query, {"SELECT Substances.*",
                             "FROM Substances INNER JOIN Runs ON Substances.SubstanceCode = Runs.SubstanceCode",
                             "WHERE Runs.RunID=" + RunKey(runId)});
}

// The rows belong to the application scheme and not to the run, so runs with the same scheme read
// the same applications. They come in order of date.
bool TdmQuelm::QueryApplicationsAbsolute(int runId, TQuery* query)
{
    return OpenQuery(query, {"SELECT ApplicationsAbsolute.*",
                             "FROM (ApplicationSchemes INNER JOIN Runs ON ApplicationSchemes.ApplicationSchemeCode = "
                             "Runs.ApplicationSchemeCode)",
                             "INNER JOIN ApplicationsAbsolute ON ApplicationSchemes.ApplicationSchemeCode = "
                             "ApplicationsAbsolute.ApplicationSchemeCode",
                             "WHERE RunID=" + RunKey(runId), "ORDER BY ApplicationsAbsolute.MDate"});
}

// Follows the same path from run to scheme as QueryApplicationsAbsolute. The order is by crop
// number alone, so the order among applications to the same crop is not fixed.
bool TdmQuelm::QueryApplicationsRelative(int runId, TQuery* query)
{
    return OpenQuery(query, {"SELECT ApplicationsRelative.*",
                             "FROM (ApplicationSchemes INNER JOIN Runs ON ApplicationSchemes.ApplicationSchemeCode = "
                             "Runs.ApplicationSchemeCode)",
                             "INNER JOIN ApplicationsRelative ON ApplicationSchemes.ApplicationSchemeCode = "
                             "ApplicationsRelative.ApplicationSchemeCode",
                             "WHERE RunID=" + RunKey(runId), "ORDER BY ApplicationsRelative.CropCalendarSeqNo"});
}

// These rows carry the run's own id, so no join is needed. They come by rising Z; the default rows
// of a run stand at 0 and 50.
bool TdmQuelm::QueryCntSysEql(int runId, TQuery* query)
{
    return OpenQuery(query, {"SELECT *", "FROM CntSysEql", "WHERE RunID=" + RunKey(runId), "ORDER BY Z"});
}

bool TdmQuelm::QueryCntSysNeq(int runId, TQuery* query)
{
    return OpenQuery(query, {"SELECT *", "FROM CntSysNeq", "WHERE RunID=" + RunKey(runId), "ORDER BY Z"});
}

bool TdmQuelm::QueryCrop(const String& cropCode, TQuery* query)
{
    return OpenQuery(query, {"SELECT * ", "FROM Crops ", "WHERE CropCode=" + QuotedStr(cropCode)});
}

// Sorted by RelativeDepth so that the profile can be read in one pass. A crop with only its
// default rows gives two, at 0 and 1.
bool TdmQuelm::QueryCropRootDensities(const String& cropCode, TQuery* query)
{
    return OpenQuery(query,
                     {"SELECT *", "FROM CropRootDensities", "WHERE CropCode=" + QuotedStr(cropCode) + " ORDER BY RelativeDepth"});
}

// Gives the crops of one calendar in their sequence. The stages of each are read separately, with
// QueryCropStages.
bool TdmQuelm::QueryCalendarCrops(const String& calendarCode, TQuery* query)
{
    return OpenQuery(query, {"SELECT * ", "FROM CultivationSequencexCropsA ",
                             "WHERE CultivationSequenceCode=" + QuotedStr(calendarCode), "ORDER BY CultivationSeqNo"});
}

// Takes the numeric id of one crop row within a calendar, not the code of the calendar or of the
// crop. The rows rise by development stage, as in the default stages 0, 0.5 and 1.
bool TdmQuelm::QueryCropStages(int calendarCropId, TQuery* query)
{
    return OpenQuery(query, {"SELECT CultivationSequencexCropsB.*", "FROM CultivationSequencexCropsB ",
                             "WHERE CultivationSequencexCropID=" + IntToStr(calendarCropId), "ORDER BY Developmentstage"});
}

bool TdmQuelm::QueryDepositions(const String& schemeCode, TQuery* query)
{
    return OpenQuery(query, {"SELECT MDate, FlmDep", "FROM Depositions",
                             "WHERE DepositionSchemeCode=" + QuotedStr(schemeCode), "ORDER BY MDate"});
}

// Returns one row for each drainage level of the location, lowest level number first, and none for
// a location without drainage.
bool TdmQuelm::QueryDrainages(const String& locationCode, TQuery* query)
{
    return OpenQuery(query, {"SELECT Drainages.*",
                             "FROM Locations INNER JOIN Drainages ON Locations.LocationCode = Drainages.LocationCode",
                             "WHERE (((Locations.LocationCode)=" + QuotedStr(locationCode) + "))", "ORDER BY DrainageLevel"});
}

// The aliases fix the field names in the result, so code that reads it depends on them and not on
// the column names of the joined tables.
bool TdmQuelm::QueryIrrigationTypeOfRun(int runId, TQuery* query)
{
    return OpenQuery(query, {"SELECT IrrigationSchemes.IrrigationTypeCode AS IRRIGATIONTYPECODE,Runs.IrrigationSchemeCode AS IRRIGATIONSCHEMECODE",
                             "FROM IrrigationSchemes INNER JOIN Runs ON IrrigationSchemes.IrrigationSchemeCode = "
                             "Runs.IrrigationSchemeCode",
                             "WHERE Runs.RunID=" + RunKey(runId)});
}

// Rows come in order of date under the aliases MDATE and MVALUE, so a reader can take them as a
// time series without sorting.
bool TdmQuelm::QueryDirichletSeries(const String& locationCode, TQuery* query)
{
    return OpenQuery(query, {"SELECT LocationLboDirichletTS.MDate AS MDATE, LocationLboDirichletTS.MValue AS MVALUE",
                             "FROM Locations INNER JOIN LocationLboDirichletTS ON Locations.LocationCode = "
                             "LocationLboDirichletTS.LocationCode",
                             "WHERE (((Locations.LocationCode)=" + QuotedStr(locationCode) + "))",
                             "ORDER BY LocationLboDirichletTS.MDate"});
}

// Goes through LocationLboGroundWaters as well, so a series is found only if the location also has
// a row in that table. QueryDirichletSeries joins its series to the location directly.
bool TdmQuelm::QueryGroundwaterSeries(const String& locationCode, TQuery* query)
{
    return OpenQuery(query, {"SELECT LocationLboGroundWaterTS.MDate AS MDATE, LocationLboGroundWaterTS.GrwLev AS GRWLEV",
                             "FROM Locations,LocationLboGroundWaters,LocationLboGroundWaterTS",
                             "WHERE Locations.LocationCode=" + QuotedStr(locationCode) + " AND",
                             "  Locations.LocationCode = LocationLboGroundWaters.LocationCode AND",
                             "  LocationLboGroundWaters.LocationCode = LocationLboGroundWaterTS.LocationCode",
                             "ORDER BY LocationLboGroundWaterTS.MDate"});
}

bool TdmQuelm::QueryLocationOfRun(int runId, TQuery* query)
{
    return OpenQuery(query, {"SELECT Locations.* FROM Locations,Runs", "WHERE Runs.RunID=" + RunKey(runId) + " AND",
                             "Runs.LocationCode=Locations.LocationCode"});
}

// A run names no weather station itself: the join goes from the run to its location and from there
// to the station.
bool TdmQuelm::QueryMeteoStationOfRun(int runId, TQuery* query)
{
    return OpenQuery(query, {"SELECT MeteoStations.MeteoStationCode AS METEOSTATIONCODE, MeteoStations.Latitude AS LATITUDE, "
                             "MeteoStations.Altitude AS ALTITUDE",
                             "FROM MeteoStations INNER JOIN (Locations INNER JOIN Runs ON Locations.LocationCode = "
                             "Runs.LocationCode)",
                             " ON MeteoStations.MeteoStationCode = Locations.MeteoStationCode",
                             "WHERE Runs.RunID=" + RunKey(runId)});
}

// Rows come from the smallest depth to the largest, whatever order they were entered in.
bool TdmQuelm::QueryOutputDepths(int runId, TQuery* query)
{
    return OpenQuery(query, {"SELECT RunPrintOutputDepths.OutputDepth AS OUTPUTDEPTH",
                             "FROM Runs INNER JOIN RunPrintOutputDepths ON Runs.RunID = RunPrintOutputDepths.RunID",
                             "WHERE Runs.RunID=" + RunKey(runId) + " ORDER BY OutputDepth"});
}

// The print variables are columns, not rows: InsertDefaultRunRows makes a single row for the run
// with one field per variable.
bool TdmQuelm::QueryPrintVariables(int runId, TQuery* query)
{
    return OpenQuery(query, {"SELECT RunPrintVariables.*",
                             "FROM Runs INNER JOIN RunPrintVariables ON Runs.RunID = RunPrintVariables.RunID",
                             "WHERE Runs.RunID=" + RunKey(runId)});
}

// No order is asked for, so a caller that needs the dates in sequence must sort them.
bool TdmQuelm::QueryVertProfDates(int runId, TQuery* query)
{
    return OpenQuery(query, {"SELECT RunPrintVertProfDates.*",
                             "FROM Runs INNER JOIN RunPrintVertProfDates ON Runs.RunID = RunPrintVertProfDates.RunID",
                             "WHERE Runs.RunID=" + RunKey(runId)});
}

// Gives one row per soil horizon, in the order of HorizonSeqNo. The values of the location and the
// profile are repeated on each row, so they can be read from the first; thickness, compartment
// count and building block values belong to the single horizon. The path is run, location,
// profile, horizon, building block, and a gap at any step leaves out the rows behind it.
bool TdmQuelm::QuerySoilHorizonsOfRun(int runId, TQuery* query)
{
    return OpenQuery(query,
                     {"SELECT Locations.SoilProfileCode AS SOILPROFILECODE,Locations.LocationCode AS LOCATIONCODE, "
                      "Locations.ZPndMax AS ZPNDMAX,",
                      "SoilProfiles.FacEvpSol AS FACEVPSOL, SoilProfiles.CofRedEvp AS COFREDEVP, "
                      "SoilProfilesxSoilBuildingBlocks.HorizonSeqNo AS HORIZONSEQNO,",
                      "SoilProfilesxSoilBuildingBlocks.Thickness AS THICKNESS, "
                      "SoilProfilesxSoilBuildingBlocks.CompartmentCnt AS COMPARTMENTCNT,",
                      "SoilProfilesxSoilBuildingBlocks.LenDisLiq AS LENDISLIQ, SoilBuildingBlocks.*",
                      "FROM SoilBuildingBlocks INNER JOIN ((SoilProfiles INNER JOIN (Locations INNER JOIN Runs",
                      "ON Locations.LocationCode = Runs.LocationCode) ON SoilProfiles.SoilProfileCode = "
                      "Locations.SoilProfileCode)",
                      "INNER JOIN SoilProfilesxSoilBuildingBlocks ON ",
                      "SoilProfiles.SoilProfileCode = SoilProfilesxSoilBuildingBlocks.SoilProfileCode) ON ",
                      "SoilBuildingBlocks.SoilBuildingBlockCode = SoilProfilesxSoilBuildingBlocks.SoilBuildingBlockCode",
                      "WHERE Runs.RunID=" + RunKey(runId) + " ORDER BY SoilProfilesxSoilBuildingBlocks.HorizonSeqNo"});
}

bool TdmQuelm::QuerySubstance(const String& substanceCode, TQuery* query)
{
    return OpenQuery(query, {"SELECT *", "FROM Substances", "WHERE SubstanceCode=" + QuotedStr(substanceCode)});
}

// Finds the transformations in which the substance is the one that goes in; those that produce it
// are not returned.
bool TdmQuelm::QueryTransformations(const String& parentCode, TQuery* query)
{
    return OpenQuery(query, {"SELECT *", "FROM SubstanceTransformations", "WHERE SubstanceCodeIn=" + QuotedStr(parentCode)});
}

// Selects the same rows as QueryTransformations but only the two columns needed to go from a
// substance to what it turns into.
bool TdmQuelm::QueryDaughters(const String& parentCode, TQuery* query)
{
    return OpenQuery(query, {"SELECT SubstanceCodeOut, FraPrtDau", "FROM SubstanceTransformations",
                             "WHERE SubstanceCodeIn=" + QuotedStr(parentCode)});
}

// The rows belong to the tillage scheme and come in no fixed order, as no ORDER BY is given.
bool TdmQuelm::QueryTillagesOfRun(int runId, TQuery* query)
{
    return OpenQuery(query, {"SELECT Tillages.*", "FROM Runs,TillageSchemes,Tillages", "WHERE RunID=" + RunKey(runId) + " AND",
                             "      Runs.TillageSchemeCode=TillageSchemes.TillageSchemeCode AND",
                             "      TillageSchemes.TillageSchemeCode=Tillages.TillageSchemeCode"});
}

// One method serves several detail tables. The table name becomes part of the statement itself, so
// it must name a table that has a SoilProfileCode column. With "SoilTortCurrie" the first line
// reads "SELECT SoilTortCurrie.*".
bool TdmQuelm::QuerySoilProfileDetail(const String& detailTable, const String& soilProfileCode, TQuery* query)
{
    return OpenQuery(query, {"SELECT " + detailTable + ".*",
                             "FROM SoilProfiles INNER JOIN " + detailTable + " ON SoilProfiles.SoilProfileCode = " +
                                 detailTable + ".SoilProfileCode",
                             "WHERE SoilProfiles.SoilProfileCode=" + QuotedStr(soilProfileCode)});
}

// The option is stored with the weather station, which is reached through the run's location. An
// empty text can mean a failed query, a run without a station row or an empty field; the caller
// cannot tell these apart.
String TdmQuelm::EvaporationOptionOfRun(int runId)
{
    std::unique_ptr<TQuery> query(NewQuery());
    if (!OpenQuery(query.get(), {"SELECT MeteoStations.EvaporationOptionCode AS EVAPORATIONOPTIONCODE",
                                 "FROM MeteoStations INNER JOIN (Locations INNER JOIN Runs ON",
                                 "Locations.LocationCode = Runs.LocationCode) ON MeteoStations.MeteoStationCode = "
                                 "Locations.MeteoStationCode",
                                 "WHERE Runs.RunID=" + RunKey(runId)}))
        return String();
    // Emptiness is tested first because without a row there is no value to read.
    return query->IsEmpty() ? String() : query->Fields(0)->AsString();
}

// The query is opened directly and not through OpenQuery, so a database error goes to the caller
// as an exception and no box is shown here.
String TdmQuelm::DateFormatOfRun(int runId)
{
    std::unique_ptr<TQuery> query(NewQuery());
    query->SQL.Add("SELECT OptDateFormats.Description AS DESCRIPTION");
    query->SQL.Add("FROM OptDateFormats INNER JOIN Runs ON OptDateFormats.OptDateFormatCode = Runs.OptDateFormatCode");
    query->SQL.Add("WHERE Runs.RunID=" + RunKey(runId));
    query->Open();
    return query->FieldByName("DESCRIPTION")->AsString();
}

// Reads the code from the substance row and not from the run, by way of QuerySubstanceOfRun. It is
// empty if that query failed, which has then already been reported.
String TdmQuelm::SubstanceCodeOfRun(int runId)
{
    std::unique_ptr<TQuery> query(NewQuery());
    if (!QuerySubstanceOfRun(runId, query.get()))
        return String();
    return query->FieldByName("SUBSTANCECODE")->AsString();
}

// Matches without regard to case and returns the spelling held in the dictionary, so "abc" finds
// "AbC" and gives "AbC". An empty text means that the dictionary lacks the name.
String TdmQuelm::PrintVariableName(const String& name)
{
    std::unique_ptr<TQuery> query(NewQuery());
    query->SQL.Add("SELECT VARIABLENAME");
    query->SQL.Add("FROM RUNPRINTVARIABLESDICTIONARY");
    query->SQL.Add("WHERE UPPER(VARIABLENAME)=" + QuotedStr(UpperCase(name)));
    query->Open();
    return query->IsEmpty() ? String() : query->FieldByName("VARIABLENAME")->AsString();
}

// Reads the whole dictionary with one query, for callers that would otherwise call
// PrintVariableName again and again. The keys are in upper case, so a name must be put in upper
// case before it is looked up.
std::map<String, String> TdmQuelm::PrintVariableNames()
{
    std::map<String, String> names;
    std::unique_ptr<TQuery> query(NewQuery());
    query->SQL.Add("SELECT VARIABLENAME FROM RUNPRINTVARIABLESDICTIONARY");
    query->Open();
    for (query->First(); !query->Eof(); query->Next()) {
        const String name = query->FieldByName("VARIABLENAME")->AsString();
        // If two names differ only in case, emplace keeps the one read first.
        names.emplace(UpperCase(name), name);
    }
    return names;
}

// Turns a date-in-year key into day and short month through the DateTimeCounting table. An unknown
// key gives an empty text.
String TdmQuelm::DayMonthOfDateInYear(const String& dateInYear)
{
    std::unique_ptr<TQuery> query(NewQuery());
    query->SQL.Add("SELECT MonthShortEnglish,DayInMonth FROM DateTimeCounting WHERE DateInYear=" + QuotedStr(dateInYear));
    query->Prepare();
    query->Open();
    if (query->IsEmpty())
        return String();
    const int day = query->FieldByName("DAYINMONTH")->AsInteger();
    // Days 1 to 9 get a leading zero so that the day is always two characters: day 5 with month
    // "Jan" gives "05-Jan", day 12 gives "12-Jan".
    return (day <= 9 ? "0" : "") + IntToStr(day) + "-" + query->FieldByName("MONTHSHORTENGLISH")->AsString();
}

// Gives one more than the largest key stored, so a maximum of 41 gives 42. Nothing is reserved:
// until the record is stored, another user can be given the same number.
int TdmQuelm::NewKeyValue(const String& tableName, const String& keyField)
{
    // An empty table has no maximum; its first key is 1.
    return QueryIntegerValue(dbDatabase->DatabaseName(),
                             "SELECT MAX(" + keyField + ") AS MVALUE FROM " + tableName) + 1;
}

// The shared body of the lookups below. The table only lends its database and its name: its cursor
// does not move, and the value comes from the stored data, not from an edit in progress. The key
// text goes into the statement as it is, so callers quote text keys beforehand. No row and a null
// field both give the value of none.
template <class T, class Convert>
T TdmQuelm::Lookup(TTable* table, const String& keyText, const String& field, const String& keyField, T none,
                   Convert convert)
{
    TQuery query;
    query.DatabaseName = table->DatabaseName;
    query.SQL.Add("Select " + field + " from " + table->TableName);
    query.SQL.Add("where " + keyField + " = " + keyText);
    query.Open();
    // The order matters: the field can be asked for null only once a row is known to exist.
    if (query.IsEmpty() || query.Fields(0)->IsNull())
        return none;
    return convert(*query.Fields(0));
}

Variant TdmQuelm::LookupValueByCode(TTable* table, const String& key, const String& field, const String& keyField)
{
    return Lookup<Variant>(table, key, field, keyField, Variant(), [](TField& f) { return f.Value(); });
}

// Keeps the field's own type. An empty Variant stands for a missing row as well as for a null
// field.
Variant TdmQuelm::LookupValue(TTable* table, int key, const String& field, const String& keyField)
{
    return Lookup<Variant>(table, IntToStr(key), field, keyField, Variant(), [](TField& f) { return f.Value(); });
}

String TdmQuelm::LookupString(TTable* table, int key, const String& field, const String& keyField)
{
    return Lookup<String>(table, IntToStr(key), field, keyField, String(), [](TField& f) { return f.AsString(); });
}

// As LookupString but for tables with a text key, which is quoted here; callers pass the plain
// code.
String TdmQuelm::LookupStringByCode(TTable* table, const String& key, const String& field, const String& keyField)
{
    return Lookup<String>(table, QuotedStr(key), field, keyField, String(), [](TField& f) { return f.AsString(); });
}

// A result of 0 can be a stored zero, a null or a missing row. Where that difference matters,
// LookupValue tells them apart by an empty Variant.
int TdmQuelm::LookupInteger(TTable* table, int key, const String& field, const String& keyField)
{
    return Lookup<int>(table, IntToStr(key), field, keyField, 0, [](TField& f) { return f.AsInteger(); });
}

double TdmQuelm::LookupFloat(TTable* table, int key, const String& field, const String& keyField)
{
    return Lookup<double>(table, IntToStr(key), field, keyField, 0.0, [](TField& f) { return f.AsFloat(); });
}

double TdmQuelm::LookupFloatByCode(TTable* table, const String& key, const String& field, const String& keyField)
{
    return Lookup<double>(table, QuotedStr(key), field, keyField, 0.0, [](TField& f) { return f.AsFloat(); });
}

// The date is returned as the plain number the field gives, and 0.0 stands for no date.
double TdmQuelm::LookupDate(TTable* table, int key, const String& field, const String& keyField)
{
    return LookupFloat(table, key, field, keyField);
}

// True only for a stored "Yes" in any case. Other texts, a null and a missing row all count as no.
bool TdmQuelm::LookupYesNo(TTable* table, int key, const String& field, const String& keyField)
{
    return Lookup<bool>(table, IntToStr(key), field, keyField, false,
                        [](TField& f) { return UpperCase(f.AsString()) == "YES"; });
}

bool TdmQuelm::LookupYesNoByCode(TTable* table, const String& key, const String& field, const String& keyField)
{
    return Lookup<bool>(table, QuotedStr(key), field, keyField, false,
                        [](TField& f) { return UpperCase(f.AsString()) == "YES"; });
}
