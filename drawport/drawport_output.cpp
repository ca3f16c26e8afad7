/*
 * Puts a picture out of the program: to a printer, to the clipboard, or as a dialog describing its
 * header. Printing takes a device context from the printer dialog, wraps one page in a document
 * and draws with routines shared with the window, steered by global state such as current_picture
 * and print_at_original_size. The header dialog works in two steps: the header is first turned
 * into pairs of control id and text, then the ids decide where the texts go. Both dialogs are
 * built in code from dialog units converted to pixels, and run modally.
 */
#include "drawport/drawport_output.h"

#include "drawport/drawport_window.h"
#include "platform/framework/Forms.h"
#include "platform/framework/Graphics.h"
#include "platform/framework/StdCtrls.h"
#include "platform/win/WinPrint.h"

#include <algorithm>
#include <cstring>
#include <memory>

const char* const about_text =
    "drawport reads three types of metafiles - regular(16bit), placeable(16bit), and enhanced(32bit). "
    "These metafiles are converted to enhanced metafiles and then displayed at the size of the window. "
    "Zoom in with the left mousebutton and zoom out with the right mousebutton. It writes regular(16bit) "
    "and enhanced(32bit). It will copy to and paste from the clipboard in enhanced metafile format. These "
    "enhanced metafiles can then be printed at the size of the printer-paper or printed at the original size.";

// Null when the dialog is not confirmed; otherwise whatever CreatePrinterDC gives, which the
// caller must release with DeletePrinterDC.
HDC choose_printer()
{
    const PRINTDLG_RESULT chosen = PrintDlg(nullptr, nullptr);
    if (!chosen.ok)
        return nullptr;
    return CreatePrinterDC(chosen.device, &chosen.mode);
}

// By the abort procedure's contract a nonzero result lets the job go on, while zero would cancel
// it.
int print_abort_proc(HDC, int)
{
    // the page is drawn in one go on this thread; the window's events wait for it
    return 1;
}

// Gives 0 when there is no printer to draw on, otherwise the result of releasing the printer, so a
// nonzero value does not say that the page was drawn.
int print_metafile()
{
    HDC printer = choose_printer();
    if (!printer)
        return 0;
    // Installed before StartDoc, so that it is in place for the whole job; the lambda only adapts
    // the int result to the BOOL callback type.
    SetAbortProc(printer, [](HDC dc, int error) -> BOOL { return print_abort_proc(dc, error); });
    DOCINFO info;
    info.lpszDocName = "EnhMetaFile Document";
    StartDoc(printer, &info);
    StartPage(printer);
    if (print_at_original_size) {
        original_size_rect(printer, current_picture);
    } else {
        // The target is the printable area in device pixels, not the physical sheet, whose margins
        // HORZRES and VERTRES leave out.
        const RECT page{0, 0, GetPrinterDeviceCaps(printer, HORZRES), GetPrinterDeviceCaps(printer, VERTRES)};
        // The flag is global and outlives this call, so it is raised just for the drawing and must
        // be lowered again before returning.
        printing_in_progress = true;
        paint_metafile(printer, current_picture, page);
        printing_in_progress = false;
    }
    EndPage(printer);
    EndDoc(printer);
    return DeletePrinterDC(printer);
}

// A null picture leaves the clipboard as it is, and the result is 1 all the same.
int copy_metafile(HWND owner, HENHMETAFILE picture)
{
    (void)owner;
    if (picture) {
        HENHMETAFILE copy = CopyEnhMetaFileA(picture, nullptr);
        SetClipboardEnhMetaFile(copy);
        DeleteEnhMetaFile(copy);
    }
    return 1;
}

HENHMETAFILE paste_metafile(HWND owner)
{
    (void)owner;
    return GetClipboardEnhMetaFile();
}

// The ids are a contract with header_dialog, which computes positions from them: 600 to 603 and
// 604 to 607 run top, left, right, bottom, 608 to 611 are the counts, 612 to 615 the device and
// 616 the description. A null picture gives zeros and "<None>".
std::vector<std::pair<int, String>> header_dialog_fields(HENHMETAFILE picture)
{
    ENHMETAHEADER h{};
    std::memset(static_cast<void*>(&h), 0, sizeof h); // every field 0, not the defaults
    h.nSize = 88;
    if (picture)
        GetEnhMetaFileHeader(picture, 88, &h);
    auto n = [](long long v) { return std::to_string(v); };
    // The counts are shown as signed numbers: 40000 handles read as 16 bits show as -25536.
    // Nothing is therefore longer than "-2147483648", the text header_dialog measures for its
    // value columns.
    std::vector<std::pair<int, String>> fields = {
        {600, n(h.rclBounds.top)}, {601, n(h.rclBounds.left)}, {602, n(h.rclBounds.right)},
        {603, n(h.rclBounds.bottom)}, {604, n(h.rclFrame.top)}, {605, n(h.rclFrame.left)},
        {606, n(h.rclFrame.right)}, {607, n(h.rclFrame.bottom)}, {608, n(std::int32_t(h.nBytes))},
        {609, n(std::int32_t(h.nRecords))}, {610, n(std::int16_t(h.nHandles))},
        {611, n(std::int32_t(h.nPalEntries))}, {612, n(h.szlDevice.cx)}, {614, n(h.szlDevice.cy)},
        {613, n(h.szlMillimeters.cx)}, {615, n(h.szlMillimeters.cy)},
    };
    // Description: "application\0title\0"; an application part of more than one character is
    // joined to the title by "#".
    String description = "<None>";
    // Called without a buffer, this asks for the length in characters; 0 means the picture has no
    // description.
    const UINT count = picture ? GetEnhMetaFileDescriptionA(picture, 0, nullptr) : 0;
    if (count != 0 && count != GDI_ERROR) {
        // The extra character keeps the text terminated even if the description fills all of
        // count. If the second call fails, the buffer is blanked and the field shows empty, not
        // "<None>".
        std::vector<char> buffer(size_t(count) + 1, '\0');
        if (GetEnhMetaFileDescriptionA(picture, count, buffer.data()) == GDI_ERROR)
            buffer.assign(buffer.size(), '\0');
        const size_t application = std::strlen(buffer.data());
        // "App\0Title\0" has its first zero at 3, which becomes "#", giving "App#Title". With an
        // application part of one character or none, the text ends at that first zero and the
        // title is not shown. The test against count spares the final terminator when the
        // description holds no zero.
        if (application > 1 && application < count)
            buffer[application] = '#';
        description = buffer.data();
    }
    fields.emplace_back(616, description);
    return fields;
}

namespace {

// Dialog units of the 8-point dialog font in pixels.
int dux(int x) { return x * 3 / 2; }
// Both conversions round down, so converting a sum can differ from summing conversions: duy(29) is
// 47, but duy(20) + duy(9) is 32 + 14 = 46.
int duy(int y) { return y * 13 / 8; }

// The form is passed as owner and parent, so nothing here deletes the label. Callers that measure
// their text pass a token width and set the real bounds afterwards.
TLabel* label(TForm* form, const String& name, const String& text, int x, int y, int w = 60)
{
    auto* l = new TLabel(form);
    l->SetParent(form);
    if (!name.empty())
        l->SetName(name);
    l->SetCaption(text);
    l->SetBounds(dux(x), duy(y), dux(w), duy(8));
    return l;
}

} // namespace

// The header dialog keeps the template's places in dialog units and moves a column to the right
// (widening the dialog) wherever the captions of the column before it are wider in the font
// the dialog shows, so that every caption shows whole; the two groups are framed.
void header_dialog(HWND owner, HENHMETAFILE picture)
{
    (void)owner;
    auto form = std::make_unique<TForm>(nullptr);
    form->SetCaption("Enhanced MetaFile Info");
    form->SetBorderStyle(bsDialog);
    // The hidden label exists to lend its font to the measuring canvas, so that widths match what
    // the dialog's labels show. The bitmap can be one pixel because nothing is drawn on it.
    TLabel* probe = label(form.get(), "", "", 0, 0, 1);
    probe->SetVisible(false);
    TBitmap measure;
    measure.SetWidth(1);
    measure.SetHeight(1);
    TCanvas* fm = measure.Canvas();
    fm->Font->Assign(probe->Font());
    const int gap = dux(4);
    const auto widest = [&](std::initializer_list<const char*> texts) {
        int w = 0;
        for (const char* t : texts)
            w = std::max(w, fm->TextWidth(t));
        return w;
    };
    const int valueWidth = std::max(dux(30), widest({"-2147483648"}));
    const int rowHeight = std::max(duy(8), fm->TextHeight("Xg"));
    const char* sides[4] = {"Top", "Left", "Right", "Bottom"};
    const char* counts[4] = {"MetaFile Bytes", "MetaFile Records", "Handles in Metafile", "MetaFile Palette Entries"};
    const char* device[4] = {"MetaFile Device Pixels X", "MetaFile Device Pixels Y", "MetaFile Device mm X",
                             "MetaFile Device mm Y"};
    const char* titles[2] = {"Metafile Bounds (Device Units)", "Metafile Surface (0.01mm)"};

    // the two groups: caption, then the four sides with their values
    const int sideValueOffset = std::max(dux(68 - 20), widest({"Top", "Left", "Right", "Bottom"}) + gap);
    int groupLeft[2], sideValueX[2];
    int x = dux(5);
    const int groupTop = duy(4), groupHeight = std::max(duy(60), duy(20) + 3 * duy(9) + rowHeight + duy(5));
    for (int g = 0; g < 2; ++g) {
        // With captions no wider than the template allows, the first group spans 7 to 169 and x
        // arrives as 185, so the template's dux(124) = 186 wins; a wider first group pushes the
        // second to the right.
        if (g == 1)
            x = std::max(dux(124), x);
        groupLeft[g] = x;
        sideValueX[g] = x + dux(15) + sideValueOffset;
        const int width = std::max({dux(108), sideValueX[g] + valueWidth + dux(6) - x,
                                    fm->TextWidth(titles[g]) + dux(16)});
        auto* box = new TGroupBox(form.get());
        box->SetParent(form.get());
        box->SetName(g == 0 ? "BoundsGroup" : "SurfaceGroup");
        box->SetCaption(titles[g]);
        box->SetBounds(x, groupTop, width, groupHeight);
        for (int i = 0; i < 4; ++i) {
            TLabel* l = label(form.get(), "", sides[i], 0, 0, 1);
            l->SetBounds(x + dux(15), duy(20 + 9 * i), sideValueOffset, rowHeight);
        }
        x += width + dux(11);
    }
    // The loop leaves x one gap beyond the second group; taking the gap off gives its right edge.
    const int groupsRight = x - dux(11);

    // the counts and the reference device, four rows each
    const int countLabelX = dux(6);
    const int countValueX = std::max(dux(89), countLabelX + widest({counts[0], counts[1], counts[2], counts[3]}) + gap);
    const int deviceLabelX = std::max({groupLeft[1] + dux(1), countValueX + valueWidth + gap});
    const int deviceValueX = std::max(dux(209), deviceLabelX + widest({device[0], device[1], device[2], device[3]}) + gap);
    const int rowsTop = groupTop + groupHeight + duy(6);
    // Rows keep the template's pitch of 17 pixels until the font needs more: a row height of 20
    // gives 22, leaving two pixels between rows.
    const auto rowY = [&](int row) { return rowsTop + row * std::max(duy(11), rowHeight + 2); };
    for (int i = 0; i < 4; ++i) {
        label(form.get(), "", counts[i], 0, 0, 1)->SetBounds(countLabelX, rowY(i), countValueX - countLabelX, rowHeight);
        label(form.get(), "", device[i], 0, 0, 1)->SetBounds(deviceLabelX, rowY(i), deviceValueX - deviceLabelX, rowHeight);
    }
    const int clientWidth = std::max({dux(244), groupsRight + dux(5), deviceValueX + valueWidth + dux(5)});
    // Row 4 is the first below the four rows numbered 0 to 3.
    const int descriptionY = rowY(4) + duy(6);
    TLabel* description = label(form.get(), "", "Description", 0, 0, 1);
    const int descriptionWidth = fm->TextWidth("Description") + gap;
    description->SetBounds(dux(7), descriptionY + duy(3), descriptionWidth, rowHeight);
    const int editX = std::max(dux(51), dux(7) + descriptionWidth);
    const int okY = descriptionY + duy(13) + duy(9);
    form->SetClientWidth(clientWidth);
    form->SetClientHeight(std::max(duy(162), okY + duy(14) + duy(6)));

    for (const auto& [id, text] : header_dialog_fields(picture)) {
        if (id == 616) {
            auto* edit = new TEdit(form.get());
            edit->SetParent(form.get());
            edit->SetName("Item616");
            edit->SetBounds(editX, descriptionY, clientWidth - editX - dux(8), duy(13));
            edit->SetReadOnly(true);
            edit->SetText(text);
            continue;
        }
        int vx, vy;
        // The remainder gives the row within either group: 605 is row 1 of the second group, at
        // duy(29), the same expression that placed the "Left" caption.
        if (id <= 607) {
            vx = sideValueX[id <= 603 ? 0 : 1];
            vy = duy(20 + 9 * ((id - 600) % 4));
        } else {
            // The table covers ids 608 to 615 exactly; 616 has already left through the branch
            // above, and a further id would need its own place before this lookup.
            static const int rows[8] = {0, 1, 2, 3, 0, 2, 1, 3}; // 612, 613, 614, 615 → rows 0, 2, 1, 3
            vx = id <= 611 ? countValueX : deviceValueX;
            vy = rowY(rows[id - 608]);
        }
        label(form.get(), "Item" + std::to_string(id), text, 0, 0, 1)->SetBounds(vx, vy, valueWidth, rowHeight);
    }
    auto* ok = new TButton(form.get());
    ok->SetParent(form.get());
    ok->SetName("OK");
    ok->SetCaption("OK");
    ok->SetBounds((clientWidth - dux(50)) / 2, okY, dux(50), duy(14));
    ok->ModalResult = mrOk;
    ok->SetDefault(true);
    form->ShowModal();
}

// Unlike the header dialog, this one measures nothing: the text wraps inside a fixed area ending
// at unit 139, above the button at 146, so a longer about_text must still fit there.
void about_dialog(HWND owner)
{
    (void)owner;
    auto form = std::make_unique<TForm>(nullptr);
    form->SetCaption("About drawport");
    form->SetBorderStyle(bsDialog);
    form->SetClientWidth(dux(168));
    form->SetClientHeight(duy(167));
    TLabel* text = label(form.get(), "Item617", about_text, 2, 5, 163);
    text->SetWordWrap(true);
    text->SetBounds(dux(2), duy(5), dux(163), duy(134));
    auto* ok = new TButton(form.get());
    ok->SetParent(form.get());
    ok->SetName("OK");
    ok->SetCaption("OK");
    ok->SetBounds(dux(59), duy(146), dux(50), duy(14));
    // A modal result on the button is what ends ShowModal when it is pressed; being the default
    // button, it also answers Enter.
    ok->ModalResult = mrOk;
    ok->SetDefault(true);
    form->ShowModal();
}
