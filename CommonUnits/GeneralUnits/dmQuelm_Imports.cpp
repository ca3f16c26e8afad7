// Imports of a lower-boundary time series from a text file: the whole file is checked before
// the old series is replaced, in one transaction.
#include "CommonUnits/GeneralUnits/dmQuelm_Unit.h"

#include "CommonUnits/GeneralUnits/DxTxtFle.h"
#include "CommonUnits/GeneralUnits/TDBConnector_Unit.h"
#include "CommonUnits/GeneralUnits/TVersionInfo_Unit.h"
#include "CommonUnits/GeneralUnits/TfrmCopyProgress_Unit.h"
#include "CommonUnits/GeneralUnits/Utils_Sql_Unit.h"
#include "platform/framework/Dialogs.h"
#include "platform/framework/Forms.h"
#include "platform/rtl/SysUtils.h"
#include "platform/win/WinEnvironment.h"

#include <memory>

// Replaces the stored lower-boundary series of one location with the rows of a text file chosen by
// the person. Two short entry methods each hand a constant description of their series (texts,
// tables, value column) to one shared routine, which asks for consent, picks the file and shows
// the progress. The file is parsed completely into memory first, and a text describing the first
// problem stops the import before the database is touched. Only then are the old rows deleted and
// the new ones inserted, inside one transaction scope that must reach its commit. Errors from
// reading and from storing end in the same message, which names the file and, where it applies,
// the line.
struct TdmQuelm::TImportKind {
    const char* intro;         // the first line after "Important:"
    // The odd numbers are part of these texts; ImportSeries puts items 2), 4) and 6), the
    // separating spaces, between them.
    const char* lines[4];      // items 1), 3), 5) and 7)
    const char* example;       // "A ... on the 5th of February 2002"
    const char* dialogTitle;
    // Pointers to members, so a description belongs to no particular module; ImportSeries applies
    // them to its own object.
    TTable* TdmQuelm::*head;
    TTable* TdmQuelm::*series;
    // Goes into the DELETE and INSERT as it stands, so it must be a plain table name, and the same
    // table that `series` opens.
    const char* seriesTable;
    // Used twice: as the column of the INSERT and as the field of `series` that converts the
    // value.
    const char* valueField;
};

// Returns an empty text on success, otherwise the first problem found. After a failure `rows`
// still holds the lines accepted before it, so callers must go by the returned text and not by the
// rows.
String ReadSeriesImportFile(const String& fileName, std::vector<TSeriesImportRow>& rows,
                            const std::function<void(int)>& onLines)
{
    rows.clear();
    TDxTextFile file(fileName);
    file.SetSeparator("");
    bool inData = false;
    int lineNo = 0;
    while (file.ReadLine()) {
        // Counted before anything is skipped, so that a message gives the line's position in the
        // file, with empty and heading lines included.
        ++lineNo;
        if (onLines && lineNo % kImportProgressEvery == 0)
            onLines(lineNo);
        const TDxLine& line = file.Line();
        if (line.FieldCount() == 0)
            continue; // an empty line carries nothing
        // Lines starting with "*" are headings only until the first data line. Later on such a
        // line is checked like data and refused, since its first field is no number.
        if (!inData && line.Field(1).compare(0, 1, "*") == 0)
            continue;
        inData = true;
        const auto where = [&] { return Format("Line %d of the file \"%s\" cannot be imported: ", {lineNo, fileName}); };
        // Fields after the fourth are ignored.
        if (line.FieldCount() < 4)
            return where() + "it must hold a day, a month, a year and a value.";
        int part[3] = {0, 0, 0};
        // Fields count from 1, `part` from 0. This is only a coarse range check: 0 passes here,
        // while -1 and 70000 are refused; whether the three make a real date is decided below.
        for (int i = 0; i < 3; ++i)
            if (!TryStrToInt(line.Field(i + 1), part[i]) || part[i] < 0 || part[i] > 65535)
                return where() + "'" + line.Field(i + 1) + "' is not a valid day, month or year.";
        TSeriesImportRow row{lineNo, 0, line.Field(4)};
        double value = 0;
        // The file gives day, month, year and the call takes them the other way round: "5 2 2002
        // -100" fills part with 5, 2, 2002 and is encoded as 2002, 2, 5.
        if (!TryEncodeDate(part[2], part[1], part[0], row.day))
            return where() + Format("%d %d %d is not a valid date.", {part[0], part[1], part[2]});
        // The number is parsed only as a check; the row keeps the text, which the table's field
        // converts when it is stored.
        if (!TryStrToFloat(row.value, value))
            return where() + "'" + row.value + "' is not a valid number.";
        rows.push_back(row);
    }
    // Tells the final count, which the calls inside the loop miss unless it is a multiple of the
    // interval.
    if (onLines)
        onLines(lineNo);
    if (rows.empty())
        return "The file \"" + fileName + "\" holds no data lines; nothing was imported.";
    return String();
}

namespace {

// The progress window of an import: lines read, then records written; it repaints while the
// import runs (and so does every other window), and takes no keys or clicks meanwhile.
class ImportProgress {
public:
    ImportProgress() : form_(New<TfrmCopyProgress>(nullptr))
    {
        form_->SetCaption(Format("%s - Import progress", {GetApplicationTitle()}));
        form_->lblRecordsProcessed->SetCaption("Lines read:");
        form_->lblRecordsCopied->SetCaption("Records stored:");
        // the other windows repaint but take no keys or clicks until the import is done
        form_->ShowModalWhileBusy();
        Pump();
    }
    void Lines(int count)
    {
        form_->ShowScanned(count);
        Pump();
    }
    void Stored(size_t count)
    {
        form_->ShowCopied(static_cast<int>(count));
        Pump();
    }

private:
    // The import keeps the main thread busy, so without this call after each change the new counts
    // would not be painted.
    static void Pump()
    {
        if (Application)
            Application->ProcessPaintMessages();
    }
    std::unique_ptr<TfrmCopyProgress> form_;
};

} // namespace

// Returns with nothing changed if the person declines or chooses no file. `locationCode` selects
// the rows to delete and is written into each new row; the file itself names no location.
void TdmQuelm::ImportSeries(const TImportKind& kind, const String& locationCode)
{
    String text = "Important:\r";
    text += String(kind.intro) + "\r";
    text += "selected location: " + locationCode + "\r \r";
    text += "Also make sure each line of the input file contains: \r";
    text += String(kind.lines[0]) + "\r2) one or more space characters,\r" + kind.lines[1] +
            "\r4) one or more space characters,\r" + kind.lines[2] + "\r6) one or more space characters,\r" +
            kind.lines[3] + "\r \r";
    text += String(kind.example) + "\rwould be given like:\r5    2    2002    -100\rin the input file.\r \r";
    text += "Don't use tabs or commas, and remove all empty lines from the file.\r \r";
    text += "Do you want to proceed importing data ?\r";
    if (MessageDlg(text, mtConfirmation, mbYesNo, 0) != mrYes)
        return;
    TOpenFileRequest request;
    request.Title = kind.dialogTitle;
    request.InitialDir = GetEnvironmentVariable("HOME").value_or("/"); // the user's home folder stands for the root of the system drive
    request.Filter = "Text files (*.txt) |*.TXT|All files (*.*)|*.*";
    if (!ExecuteOpenFileDialog(request))
        return;
    if (Screen)
        Screen->SetCursor(crHourGlass);

    // The whole file is read and checked before the old series is touched, and the series is
    // replaced in one transaction: a bad line leaves the old series as it was.
    std::vector<TSeriesImportRow> rows;
    // Stays empty as long as all went well; the storing step and the final message both depend on
    // that.
    String problem;
    TTable* head = this->*kind.head;
    TTable* series = this->*kind.series;
    int current = 0;
    {
        // The block ends the progress window before a result message is shown.
        ImportProgress progress;
        try {
            problem = ReadSeriesImportFile(request.FileName, rows, [&](int lines) { progress.Lines(lines); });
        } catch (const Exception& e) {
            // a file removed or unreadable since it was chosen
            problem = "The file \"" + request.FileName + "\" cannot be read (" + e.Message() + "); nothing was imported.";
        }
        if (problem.empty()) {
            try {
                // Leaving the scope without Commit rolls back. If a transaction is already open,
                // the scope joins it and leaves both commit and rollback to its owner.
                TTransactionScope transaction(dbDatabase);
                series->Close();
                ExecSql(dbDatabase->DatabaseName(),
                        String("DELETE FROM ") + kind.seriesTable + " where LocationCode=" + QuotedStr(locationCode));
                // the rows go in through one prepared statement, converted as the table's fields
                // convert what is typed into them
                series->Open();
                // Taken after the Open above and used only until the Close that follows the
                // insert.
                TField* valueField = series->FieldByName(kind.valueField);
                const QString location = ToQString(locationCode);
                size_t failed = 0;
                try {
                    dbDatabase->ExecSqlRows(
                        String("INSERT INTO ") + kind.seriesTable + " (LOCATIONCODE, MDATE, " + kind.valueField +
                            ") VALUES (?, ?, ?)",
                        rows.size(),
                        [&](size_t i, std::vector<Variant>& binds) {
                            // Noted before the conversion, so that a value the field refuses is
                            // reported with its own line.
                            current = rows[i].line;
                            binds = {location, DateTimeToSqlText(rows[i].day), valueField->Coerce(ToQString(rows[i].value))};
                        },
                        [&](size_t done) { progress.Stored(done); }, kImportProgressEvery, &failed);
                } catch (...) {
                    // The row reported by the insert takes precedence over the last one bound; the
                    // test keeps the index within the rows.
                    if (failed < rows.size())
                        current = rows[failed].line;
                    throw;
                }
                // The rows went in by SQL, past the open table, so it is opened again to show
                // them.
                series->Close();
                series->Open();
                head->Locate("LOCATIONCODE", location, loCaseInsensitive);
                // Comes last, so that a failure in reopening or locating also undoes the import.
                transaction.Commit();
            } catch (const std::exception& e) {
                // a database file that cannot be written is no fault of a line
                const auto* engine = dynamic_cast<const EDBEngineError*>(&e);
                // Other exceptions give a null pointer here and are reported with the line.
                if (engine && engine->ErrorCount() > 0 && engine->Errors(0).ErrorCode == kErrCannotWrite)
                    problem = "The file \"" + request.FileName + "\" was not imported: " + String(e.what());
                else
                    problem = Format("Line %d of the file \"%s\" cannot be imported: %s",
                                     {current, request.FileName, String(e.what())});
                // The scope has already been left when this handler runs, so its rollback comes
                // before the table is read again.
                series->Close();
                series->Open();
            }
        }
    }
    if (!problem.empty()) {
        MessageDlg(problem + " The existing data are unchanged.", mtError, {mbOK}, 0);
        return;
    }
    MessageDlg("Imported: " + IntToStr(static_cast<int64_t>(rows.size())) + " record(s)", mtInformation, {mbOK}, 0);
}

void TdmQuelm::ImportGroundwaterLevels(const String& locationCode)
{
    static const TImportKind kind = {
        "Importing Groundwater data will erase any existing groundwater data for the",
        {"1) the day number within the month of the groundwater level,",
         "3) the month number within the year of the groundwater level,", "5) the year of the groundwater level,",
         "7) the groundwater level in cm (below soil surface is negative)."},
        "A groundwater level of 1 m below the soil surface on the 5th of February 2002",
        "Import groundwater level data",
        &TdmQuelm::tblLocLboGroundWaters,
        &TdmQuelm::tblLocLboGroundWaterTS,
        "LOCATIONLBOGROUNDWATERTS",
        "GRWLEV"};
    ImportSeries(kind, locationCode);
}

void TdmQuelm::ImportPressureHeads(const String& locationCode)
{
    static const TImportKind kind = {
        "Importing Pressure head at the lower boundary data will erase any existing pressure head data for the",
        {"1) the day number within the month of the pressure head value,",
         "3) the month number within the year of the pressure head value,", "5) the year of the pressure head value,",
         "7) the pressure head value at the lower boundary in cm."},
        "A pressure head of -100 cm on the 5th of February 2002",
        "Import pressure head data",
        &TdmQuelm::tblLocLboDirichlets,
        &TdmQuelm::tblLocLboDirichletTS,
        "LOCATIONLBODIRICHLETTS",
        "MVALUE"};
    ImportSeries(kind, locationCode);
}
