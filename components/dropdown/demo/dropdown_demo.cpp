// Shows every drop-down of the family on one form.
//   dropdown_demo [--shots folder]
// With --shots each pop-up is opened in turn and the form with the open pop-up is drawn into
// folder/<name>.png; then the program ends.
#include "components/dropdown/PlusCalculatorDropdown.h"
#include "components/dropdown/PlusColorPickerDropDown.h"
#include "components/dropdown/PlusDateTimePicker.h"
#include "components/dropdown/PlusDetailDropDown.h"
#include "components/dropdown/PlusImagePickerDropDown.h"
#include "components/dropdown/PlusDropDown.h"
#include "components/dropdown/PlusMemoDropDown.h"
#include "components/dropdown/PlusTimePickerDropDown.h"
#include "components/dropdown/PlusTrackBarDropDown.h"
#include "components/grid/asgspin.h"
#include "platform/win/WinLook.h"

#include "platform/framework/Forms.h"
#include "platform/framework/ImgList.h"
#include "platform/rtl/SysUtils.h"

#include <QApplication>
#include <QPainter>
#include <QTimer>
#include <cstring>
#include <functional>
#include <vector>

namespace {

// Builds one form of drop-down editors with sample values and either hands it to the application's
// loop or photographs the open pop-ups one after another. Two placing lambdas lay labelled fields
// out in two columns, each with its own row counter, and event handlers write what happened to a
// status label. For the pictures, a lambda that reschedules itself walks a list of shots: it
// closes the previous pop-up, opens the next, lets an optional action run in it and saves the
// image. Those lambdas refer to locals of main, so main must stay in its event loop until they are
// done.
struct Shot {
    String name;
    TPlusCustomDropDown* dropDown;
    std::function<void()> afterOpen; // what the user does in the open pop-up before the shot
};

// The form with the open pop-up drawn over it where the screen shows it.
QImage FormWithPopup(TForm* form, TPlusCustomDropDown* d)
{
    // The form and its pop-up are separate windows, so each is grabbed by itself and the two are
    // put together at their screen positions.
    QWidget* f = form->Host();
    QWidget* p = d->DropDownForm()->Host();
    const QRect fr = f->frameGeometry();
    const QRect pr = p->geometry();
    // The union grows the picture when the pop-up hangs over the form's edge. Screen positions
    // become picture positions by subtracting its top left corner: with the union at (95, 30), a
    // form at (100, 60) is drawn at (5, 30).
    const QRect all = fr.united(pr);
    QImage image(all.size(), QImage::Format_ARGB32);
    // The grey stays visible where neither grab paints, such as the title bar, which frameGeometry
    // counts but grab leaves out.
    image.fill(Qt::darkGray);
    QPainter painter(&image);
    painter.drawPixmap(f->geometry().topLeft() - all.topLeft(), f->grab());
    painter.drawPixmap(pr.topLeft() - all.topLeft(), p->grab());
    return image;
}

} // namespace

// The multi-column and grid drop-downs (in a unit of their own: the grid's names do not meet
// the calculator's there).
struct ColumnDropDowns {
    // This struct is defined again in dropdown_demo_columns.cpp, and the two must agree field for
    // field. The compiler sees each unit alone, so a change made in one place would go unnoticed
    // and leave the caller reading a different layout.
    TPlusCustomDropDown* multi;
    TPlusCustomDropDown* grid;
    TPlusCustomDropDown* narrowing;
    // Sends its keys to the grid in the pop-up, so it is run after narrowing has been opened.
    std::function<void()> typeIntoNarrowing;
};
ColumnDropDowns MakeColumnDropDowns(TForm* form, TCustomImageList* images,
                                    const std::function<void(TPlusCustomDropDown*, const String&)>& place);

int main(int argc, char** argv)
{
    TQApplication app(argc, argv);
    ApplyStandardLook();
    const char* shots = nullptr;
    // Stopping one short of the end keeps argv[i + 1] a real argument. A closing "--shots" without
    // a folder is therefore ignored and the demo runs normally; if the option is repeated, the
    // last folder wins.
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], "--shots") == 0)
            shots = argv[i + 1];
    // --decimal-comma: numbers as a German user writes them ("1.234,50")
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--decimal-comma") == 0) {
            // Starts from the present settings so that only the two separators change. This comes
            // before the fields are created and given their numbers, so 1234.5 in the money field
            // shows as 1.234,50.
            TFormatSettings settings = UserFormatSettings();
            settings.DecimalSeparator = ',';
            settings.ThousandSeparator = '.';
            SetUserFormatSettings(settings);
        }

    Application->SetTitle("Drop-down demo");
    TForm* form = nullptr;
    Application->CreateForm(form);
    form->SetCaption("Drop-down editors");
    form->SetClientWidth(900);
    form->SetClientHeight(370);
    // Moves the form while passing back the outer size that the client size above led to.
    form->SetBounds(100, 60, form->Width(), form->Height());

    const int labelsLeft = 150, top = 16, step = 34;
    int row = 0;
    // Puts a field on the next free row of the first column and then advances row, so row 2 lies
    // at 16 + 2 * 34 = 84. Code that sets a second field beside the one just placed must use row -
    // 1.
    auto place = [&](TPlusCustomDropDown* d, const String& label) {
        d->SetParent(form);
        d->SetBounds(labelsLeft, top + row * step, 200, 21);
        d->SetLabelCaption(label);
        d->SetLabelPosition(lpLeftCenter);
        ++row;
    };

    auto* plain = new TPlusCustomDropDown(form);
    place(plain, "Money with affixes");
    plain->SetEditRule(erMoney);
    plain->SetPrecision(2);
    plain->SetTextPrefix("EUR ");
    plain->SetFloatValue(1234.5);
    plain->DropDownHeader()->Caption = "<b>Header</b> with buttons";
    plain->DropDownHeader()->Buttons()->Add()->SetCaption("Help");
    plain->DropDownFooter()->Caption = "Footer";
    TFooterButton* ok = plain->DropDownFooter()->Buttons()->Add();
    ok->SetCaption("OK");
    ok->ModalResult = mrOk;
    TFooterButton* cancel = plain->DropDownFooter()->Buttons()->Add();
    cancel->SetCaption("Cancel");
    cancel->ModalResult = mrCancel;
    plain->SetDropDownHeight(120);
    // The names given to the fields are what the journeys look up ("focus name=Money"), so
    // renaming one breaks its script.
    plain->SetName("Money");

    // what the drop-downs report to the program, on the status line at the bottom
    auto* status = new TLabel(form);
    status->SetName("Status");
    status->SetParent(form);
    status->SetBounds(16, 344, 860, 18);
    status->SetCaption("Ctrl+C and Ctrl+X in the money edit are reported here");
    // Captures the label's pointer by value, so the copies held by the event handlers do not
    // depend on this scope.
    auto report = [status](const String& what) { status->SetCaption(what); };
    plain->OnCopyText = [report](TObject*, const String& value, bool&) { report("Copied \"" + value + "\""); };
    plain->OnCutText = [report](TObject*, const String& value, bool&) { report("Cut \"" + value + "\""); };
    plain->OnRefusedText = [report](TObject*, const String& why) { report(why); };

    // plain number fields beside the money field: a decimal number and a whole number
    auto* number = new TPlusCustomDropDown(form);
    number->SetName("Number");
    number->SetParent(form);
    // Sits beside the money field, which is on row 0 because it was placed first: that one ends at
    // 150 + 200 = 350, this one starts at 360.
    number->SetBounds(labelsLeft + 210, top, 90, 21);
    number->SetEditRule(erFloat);
    number->SetPrecision(2);
    number->SetSigned(true);
    number->SetFloatValue(2.5);
    // what a program reading the field gets when a text that is no number is refused
    auto reportRefusal = [report](TPlusCustomDropDown* field, const String& why) {
        // Refused numbers are told from other reasons by this phrase, which must match the
        // control's wording. The field is read at the time of the refusal, so a refused "1,5" in a
        // field holding 2.5 is followed by "the field's value stays 2.5".
        report(why.find(" is no number here: ") != String::npos
                   ? why + "; the field's value stays " + FloatToStr(field->GetFloatValue())
                   : why);
    };
    number->OnRefusedText = [reportRefusal, number](TObject*, const String& why) { reportRefusal(number, why); };
    auto* whole = new TPlusCustomDropDown(form);
    whole->SetName("Whole");
    whole->SetParent(form);
    whole->SetBounds(labelsLeft + 305, top, 70, 21);
    whole->SetEditRule(erInteger);
    whole->SetSigned(true);
    whole->SetIntValue(4);
    whole->OnRefusedText = [reportRefusal, whole](TObject*, const String& why) { reportRefusal(whole, why); };

    auto* track = new TPlusTrackBarDropDown(form);
    track->SetName("TrackBar");
    place(track, "Track bar");
    track->SetMax(20);
    track->SetPosition(7);
    // The text is read inside the handler, so on a cancel the old value must already be back:
    // Right, Right, Escape from 7 has to report 7. The String(...) is needed because two plain
    // character pointers cannot be added.
    track->OnDropUp = [report, track](TObject*, bool cancelled) {
        report("Track bar " + String(cancelled ? "cancelled, back to " : "accepted: ") + track->GetText());
    };

    auto* memo = new TPlusMemoDropDown(form);
    memo->SetName("Memo");
    place(memo, "Memo");
    TStringList lines{"First line of the note", "second line", "third line"};
    memo->SetMemoText(lines);

    auto* calc = new TPlusCalculatorDropdown(form);
    calc->SetName("Calculator");
    place(calc, "Calculator");
    calc->SetFloatValue(42.5);
    calc->OnDropUp = [report, calc](TObject*, bool cancelled) {
        report("Calculator " + String(cancelled ? "cancelled, back to " : "accepted: ") + calc->GetText());
    };

    auto* time = new TPlusTimePickerDropDown(form);
    time->SetName("Time");
    place(time, "Time");
    time->SetTime(EncodeTime(10, 20, 30, 0));
    time->ShowTimePicker = true;
    // The clock can be named before the pop-up is first opened; the journeys click it by this
    // name.
    time->Clock()->SetName("Clock");
    time->OnDropUp = [report, time](TObject*, bool cancelled) {
        report("Time " + String(cancelled ? "cancelled, back to " : "accepted: ") + time->GetText());
    };

    auto* hex = new TPlusCustomDropDown(form);
    place(hex, "Range list");
    hex->SetName("RangeList");
    hex->SetEditRule(erRangeList);
    hex->SetTextPrefix("Pages ");
    hex->SetText("1-4,7");

    // a drop-down for any text (its pop-up holds only the header and footer bars)
    auto* note = new TPlusCustomDropDown(form);
    note->SetName("Note");
    note->SetParent(form);
    // Shares the range list's row: six fields have been placed, so row is 6 and this lies at 16 +
    // 5 * 34 = 186.
    note->SetBounds(labelsLeft + 210, top + (row - 1) * step, 150, 21);
    // The byte F6 is the o with two dots in the Western code page; the escape ends there because
    // "l" is no hexadecimal digit.
    note->SetText("K\xF6ln");

    auto* picker = new TPlusDateTimePicker(form);
    picker->SetName("DateTime");
    picker->SetParent(form);
    // Set by hand instead of through place because it is wider and taller, so row has to be
    // advanced here as well.
    picker->SetBounds(labelsLeft, top + row * step, 240, 23);
    picker->SetLabelCaption("Date and time");
    picker->SetLabelPosition(lpLeftCenter);
    // A date counts whole days and a time is a fraction of one, so their sum holds both.
    picker->SetDateTime(EncodeDate(2026, 12, 10) + EncodeTime(14, 30, 15, 0));
    // The inner time field may be absent, so it is named only when there is one.
    if (picker->TimePicker())
        picker->TimePicker()->SetName("DateTimeTime");
    ++row;

    // the same picker with the flat look: the plain one-pixel frame
    auto* flatPicker = new TPlusDateTimePicker(form);
    flatPicker->SetName("DateFlat");
    flatPicker->SetParent(form);
    flatPicker->SetBounds(labelsLeft, top + row * step, 240, 23);
    flatPicker->SetLabelCaption("Date, flat");
    flatPicker->SetLabelPosition(lpLeftCenter);
    flatPicker->SetKind(dkDate);
    flatPicker->SetCtl3D(false);
    flatPicker->SetDateTime(EncodeDate(2026, 12, 11));
    ++row;

    auto* calcGreen = new TPlusCalculatorDropdown(form);
    place(calcGreen, "Calculator, style 13");
    calcGreen->ApplyColorStyle(13);
    calcGreen->SetShowThousandSeparator(true);
    calcGreen->SetFloatValue(1234567.25);

    // a spin edit of its own, from 0 to 100: a value typed past either end is refused and said
    auto* spin = new TPsgSpinEdit(form);
    spin->SetName("Spin");
    // Two pixels up and 25 high centres the spin on the 21 high calculator of the same row: 286 to
    // 311 around 288 to 309.
    spin->SetBounds(labelsLeft + 210, top + (row - 1) * step - 2, 90, 25);
    spin->SetParent(form);
    spin->MinValue = 0;
    spin->MaxValue = 100;
    spin->SetValue(50);
    spin->OnValueClamped = [report](TObject*, const String& typed, const String& held) {
        report("\"" + typed + "\" lies outside the range: the field holds " + held);
    };
    spin->OnValueRefused = [report, spin](TObject*, const String& why) {
        // Reads the value still held, not the refused text: 150 typed over 50 reports 50.
        report(why + "; the field's value stays " + IntToStr(spin->Value()));
    };

    // the second column
    int column2 = 0;
    // The second column's counterpart of place, with a counter of its own. MakeColumnDropDowns
    // goes on using it, so its fields follow below the image picker.
    auto place2 = [&](TPlusCustomDropDown* d, const String& label) {
        d->SetParent(form);
        d->SetBounds(610, top + column2 * step, 200, 21);
        d->SetLabelCaption(label);
        d->SetLabelPosition(lpLeftCenter);
        ++column2;
    };
    auto colour = [&](TColorSelectionStyle style, const String& label, TColor c) {
        auto* p = new TPlusColorPickerDropDown(form);
        place2(p, label);
        p->AddStandardColors();
        p->SetColorSelectionStyle(style);
        p->ColorValueText = cvtHTML;
        p->SetSelectedColor(c);
        return p;
    };
    auto* colourList = colour(csList, "Colour list", 0x008000);
    colourList->SetName("ColourList");
    colourList->OnDropUp = [report, colourList](TObject*, bool cancelled) {
        report("Colour " + String(cancelled ? "cancelled, back to " : "accepted: ") +
               ColorValueTextOf(colourList->SelectedColor(), colourList->ColorValueText));
    };
    auto* colourBoxes = colour(csDiscrete, "Theme colours", 0x4DB5F7);
    auto* colourCube = colour(csColorCube, "Colour cube", 0xCC6633);
    auto* colourSpectrum = colour(csSpectrum, "Spectrum", 0x3366FF);

    auto* images = new TImageList(16, 16, form);
    // Colours are written blue, green, red: 0x3050E0 has E0 of red and gets the caption "Red"
    // further down. The order here must match that list of names.
    for (TColor c : {TColor(0x3050E0), TColor(0x30A040), TColor(0xD08020), TColor(0x20B0E0)}) {
        TBitmap b;
        b.SetSize(16, 16);
        b.Canvas()->Brush->Color = clWhite;
        b.Canvas()->FillRect(TRect(0, 0, 16, 16));
        b.Canvas()->Brush->Color = c;
        b.Canvas()->Pen->Color = clBlack;
        b.Canvas()->Ellipse(1, 1, 15, 15);
        // White is the mask colour, so the corners around the disc become transparent. A disc that
        // was itself white would vanish with them.
        images->AddMasked(&b, clWhite);
    }
    auto* detail = new TPlusDetailDropDown(form);
    place2(detail, "Detail items");
    detail->SetImages(images);
    const char* fruits[][2] = {{"Apple", "Crisp, <b>red</b> or green"},
                               {"Banana", "Long and <i>yellow</i>"},
                               {"Cherry", "Small, on a stalk"},
                               {"Damson", "A dark plum"}};
    for (int i = 0; i < 4; ++i) {
        TDetailItem* it = detail->Items()->Add();
        it->SetCaption(fruits[i][0]);
        it->Notes = fruits[i][1];
        it->SetImageIndex(i);
    }
    detail->ItemHeight = 36;
    detail->SetItemIndex(1);
    detail->SetName("Detail");
    detail->OnSelect = [report, detail](TObject*) { report("Detail chose: " + detail->GetText()); };

    auto* imagePicker = new TPlusImagePickerDropDown(form);
    place2(imagePicker, "Image picker");
    imagePicker->SetImages(images);
    // Makes the items that the loop below captions by index, so it has to come first.
    imagePicker->AddImageListItems();
    const char* names[] = {"Red", "Green", "Blue", "Orange"};
    for (int i = 0; i < 4; ++i)
        imagePicker->Items()->GetItem(i)->SetCaption(names[i]);
    imagePicker->Columns = 2;
    imagePicker->SetItemIndex(2);
    imagePicker->SetName("ImagePicker");
    imagePicker->OnSelect = [report, imagePicker](TObject*) {
        // With nothing chosen the index is negative and must not reach GetItem.
        const int i = imagePicker->ItemIndex();
        report("Image chose: " + (i >= 0 ? imagePicker->Items()->GetItem(i)->Caption() : String("none")));
    };

    const ColumnDropDowns columns = MakeColumnDropDowns(form, images, place2);

    if (!shots) {
        Application->Run();
        return 0;
    }
    form->Show();
    // The names become file names, and the order is that of the pictures. Entries without a third
    // value have an empty afterOpen, which the step tests before scheduling it.
    std::vector<Shot> list{{"header_footer", plain}, {"trackbar", track}, {"memo", memo},
                           {"calculator", calc},     {"timepicker", time}, {"calculator_style13", calcGreen},
                           {"colour_list", colourList}, {"colour_boxes", colourBoxes}, {"colour_cube", colourCube},
                           {"colour_spectrum", colourSpectrum},
                           {"detail", detail}, {"image_picker", imagePicker},
                           {"multicolumn", columns.multi}, {"grid_dropdown", columns.grid},
                           {"grid_dropdown_narrowed", columns.narrowing, columns.typeIntoNarrowing}};
    const String folder = shots;
    size_t next = 0;
    // Each run handles one shot and schedules the next through timers, so the event loop can paint
    // in between. The function refers to itself by reference and must outlive the last timer.
    std::function<void()> step_ = [&] {
        // The previous pop-up is closed here, at the start of the next step. That also covers the
        // last one, so form.png shows the form after it has been dismissed.
        if (next > 0)
            list[next - 1].dropDown->HideDropDown(false);
        if (next == list.size()) {
            form->Host()->grab().save(QString::fromStdString(folder + "/form.png"));
            Application->Terminate();
            QApplication::quit();
            return;
        }
        // next moves on at once, which is why the closing step above looks at next - 1.
        Shot& s = list[next++];
        s.dropDown->SetFocus();
        s.dropDown->ShowDropDown();
        // Both timers count from now, so keys sent at 120 ms leave 130 ms for the list to react
        // before the picture at 250 ms. This delay must stay the shorter one.
        if (s.afterOpen)
            QTimer::singleShot(120, s.afterOpen); // once the focus has settled in the list
        // s is captured by value because the local reference is gone when the timer fires; the
        // rest are locals of main.
        QTimer::singleShot(250, [&, s] {
            FormWithPopup(form, s.dropDown).save(QString::fromStdString(folder + "/" + s.name + ".png"));
            QTimer::singleShot(50, step_);
        });
    };
    // The first step waits so that the form can appear and settle before a pop-up is opened over
    // it.
    QTimer::singleShot(300, step_);
    QApplication::exec();
    return 0;
}
