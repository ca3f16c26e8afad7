#include "CommonUnits/GeneralUnits/InputFile.h"

#include "CommonUnits/GeneralUnits/TVersionInfo_Unit.h"
#include "CommonUnits/GeneralUnits/dmQuelm_Unit.h"
#include "CommonUnits/GeneralUnits/secCompound.h"
#include "CommonUnits/GeneralUnits/secControl.h"
#include "CommonUnits/GeneralUnits/secCrop.h"
#include "CommonUnits/GeneralUnits/secDrainage.h"
#include "CommonUnits/GeneralUnits/secLBO.h"
#include "CommonUnits/GeneralUnits/secManagement.h"
#include "CommonUnits/GeneralUnits/secOutput.h"
#include "CommonUnits/GeneralUnits/secSoil.h"
#include "CommonUnits/GeneralUnits/secWeather.h"

#include <algorithm>
#include <cstdio>
#include <utility>

namespace {

// The makers' contact block: three columns of 34 characters.
const char* const kContactLines[] = {
    "Model makers, soil group          Model makers, crop group          Support desk",
    "P.O. Box 1                        P.O. Box 2                        P.O. Box 3",
    "1000 AA Somewhere                 1000 AB Somewhere                 1000 AC Somewhere",
    "Ostmark                           Ostmark                           Ostmark",
    "Phone: +00 000 000 001            Phone: +00 000 000 002            Phone: +00 000 000 003",
    "soil@quelm.example.org            crop@quelm.example.org            support@quelm.example.org",
};

// A text field (a run's comments, the error listing of its last calculation) may hold line
// breaks; each becomes one blank, so that every line of the header stays a comment line.
String OneLine(const String& text)
{
    String line;
    line.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
            continue;
        line.push_back(text[i] == '\r' || text[i] == '\n' ? ' ' : text[i]);
    }
    return line;
}

// The texts read for the file that its code page could not hold, by field, with the characters
// it lacks.
String UnkeptText(const std::vector<TCodePageLossWatch::TLoss>& losses)
{
    if (losses.empty())
        return String();
    String text = "The input file holds the characters of the Western code page only; each other character is "
                  "written as \"?\":";
    size_t shown = 0;
    for (const TCodePageLossWatch::TLoss& loss : losses) {
        if (shown == 10) {
            text += "\n... and " + IntToStr(int(losses.size() - shown)) + " more texts";
            break;
        }
        text += "\n" + loss.field + ": ";
        std::vector<char32_t> seen;
        for (const char32_t c : WideToQString(loss.text).toUcs4())
            if (!FitsCodePage(c) && std::find(seen.begin(), seen.end(), c) == seen.end())
                seen.push_back(c);
        for (size_t i = 0; i < seen.size() && i < 40; ++i) {
            char code[16];
            std::snprintf(code, sizeof code, "%sU+%04X", i ? ", " : "", unsigned(seen[i]));
            text += code;
        }
        if (seen.size() > 40)
            text += " and " + IntToStr(int(seen.size() - 40)) + " more";
        ++shown;
    }
    return text;
}

} // namespace

TInputFile::TInputFile(int runId, String filePath) : runId_(runId), filePath_(std::move(filePath))
{
    sections_.push_back(std::make_unique<TSectionControl>("1", "Control section"));
    sections_.push_back(std::make_unique<TSectionSoil>("2", "Soil section"));
    sections_.push_back(std::make_unique<TSectionWeather>("3", "Weather and irrigation section"));
    sections_.push_back(std::make_unique<TSectionLBO>("4a", "Lower boundary flux"));
    sections_.push_back(std::make_unique<TSectionDrainage>("4b", "Drainage/infiltration section"));
    sections_.push_back(std::make_unique<TSectionCompound>("5", "Compound section"));
    sections_.push_back(std::make_unique<TSectionManagement>("6", "Management section"));
    sections_.push_back(std::make_unique<TSectionCrop>("7", "Crop section"));
    sections_.push_back(std::make_unique<TSectionOutput>("8", "Output control"));
}

TInputFile::~TInputFile() = default;

void TInputFile::WriteInputFile()
{
    // All the file's reads in one transaction: they see one state of the database, and the
    // connection takes the database's lock once rather than for each of its many queries.
    TdmQuelm::TTransactionScope snapshot(dmQuelm != nullptr ? dmQuelm->dbDatabase : nullptr);
    file_ = std::make_unique<TTextWriter>(filePath_, lbCRLF);
    TCodePageLossWatch losses;
    WriteFileHeader();
    for (const auto& section : sections_)
        WriteSectionToFile(section.get());
    WriteFileTrailer();
    unkept_ = UnkeptText(losses.Losses());
    file_->Close();
    file_.reset();
    snapshot.Commit();
}

void TInputFile::WriteSectionToFile(TSection* section)
{
    if (section == nullptr)
        return;
    TStringList lines;
    section->WriteSection(&lines, runId_);
    WriteLines(lines);
}

void TInputFile::WriteRule()
{
    file_->WriteLine(TSection::RuleLine());
}

void TInputFile::WriteComment(const String& text)
{
    file_->WriteLine("* " + text);
}

void TInputFile::WriteEmptyLine()
{
    file_->WriteLine("");
}

void TInputFile::WriteLines(const TStrings& lines)
{
    for (int i = 0; i < lines.Count(); ++i)
        file_->WriteLine(lines[i]);
}

void TInputFile::WriteFileHeader()
{
    WriteRule();
    WriteComment("INPUT FILE for RavuzAVEDE calculation kernel");
    const TDateTime now = Now();
    WriteComment("Generated by user interface version " + GetApplicationTitleWithDate() + " on " + DateToStr(now) +
                 " " + TimeToStr(now));
    WriteRule();
    WriteComment("This file is intended to be used by expert users.");
    WriteComment("");
    WriteComment("Contact addresses:");
    WriteComment("-----------------");
    for (const char* line : kContactLines)
        WriteComment(line);
    WriteComment("");
    WriteComment("Further information: see the user manual of the model.");
    WriteEmptyLine();
    WriteRule();
    WriteComment("Run characterization:");
    // Every field of the run except memo fields, as the field's own text (dates in the short
    // date format with the time unless midnight, reals without a ".0", null as nothing).
    TTable* runs = dmQuelm != nullptr ? dmQuelm->tblRuns : nullptr;
    if (runs != nullptr && runs->Active()) {
        for (int i = 0; i < runs->FieldCount(); ++i) {
            const TField* field = runs->Fields(i);
            if (field->DataType() == ftMemo)
                continue;
            WriteComment(field->FieldName() + " = " + OneLine(field->AsString()));
        }
    }
    WriteRule();
    WriteEmptyLine();
}

void TInputFile::WriteFileTrailer()
{
    WriteRule();
    WriteComment("End of " + GetProductName() + " input file");
    WriteRule();
}
