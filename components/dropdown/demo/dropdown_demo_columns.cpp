// The demo's multi-column and grid drop-downs, filled with cities.
#include "components/dropdown/PlusCustomGridDropDown.h"
#include "components/dropdown/PlusMultiColumnDropDown.h"

#include "platform/framework/Forms.h"

#include <functional>

// Creates three drop-downs over the same ten cities, a multi-column one and two grid ones, and
// hands them back to the demo with an action that types into the last. A shared template fills
// each with headings, rows and pictures; the caller's place function sets parent and position
// beforehand. The initial choice is made after filling, since it is an index into those rows.
struct ColumnDropDowns {
    TPlusCustomDropDown* multi;
    TPlusCustomDropDown* grid;
    TPlusCustomDropDown* narrowing;
    std::function<void()> typeIntoNarrowing;
};

namespace {

const char* const kCities[][3] = {{"Berlin", "Germany", "3,850,000"}, {"Arles", "France", "51,000"},
                                  {"Bremen", "Germany", "577,000"},   {"Paris", "France", "2,100,000"},
                                  {"Carthage", "Tunisia", "24,000"},  {"Zagreb", "Croatia", "767,000"},
                                  {"Brno", "Czechia", "400,000"},     {"Lisbon", "Portugal", "545,000"},
                                  {"Quito", "Ecuador", "2,800,000"},  {"Osaka", "Japan", "2,750,000"}};

// Item must be the type that d's Items()->Add() really creates: the static_cast below is not
// checked at run time.
template <class D, class Item>
void FillCities(D* d, TCustomImageList* images)
{
    const char* headers[] = {"City", "Country", "Population"};
    for (int c = 0; c < 3; ++c)
        d->Columns()->Add()->Header = headers[c];
    d->Columns()->Items(0)->ColumnType = PlusMultiColumnDropDown::ctImage;
    d->Columns()->Items(0)->Width = 100;
    d->Columns()->Items(2)->Alignment = taRightJustify;
    int i = 0;
    for (const auto& city : kCities) {
        auto* it = static_cast<Item*>(d->Items()->Add());
        for (const char* t : city)
            it->Text()->Add(t);
        // The demo's image list holds four pictures, so the index wraps: the fifth city, Carthage,
        // gets picture 0 again.
        it->ImageIndex = i++ % 4;
    }
    d->SetImages(images);
    d->UpdateLookupList();
}

} // namespace

ColumnDropDowns MakeColumnDropDowns(TForm* form, TCustomImageList* images,
                                    const std::function<void(TPlusCustomDropDown*, const String&)>& place)
{
    auto* multi = new TPlusMultiColumnDropDown(form);
    multi->SetName("Multi");
    place(multi, "Multi-column");
    FillCities<TPlusMultiColumnDropDown, PlusMultiColumnDropDown::TDropDownItem>(multi, images);
    multi->SetItemIndex(2);

    auto* grid = new TPlusGridDropDown(form);
    grid->SetName("Grid");
    place(grid, "Grid drop-down");
    FillCities<TPlusGridDropDown, PlusCustomGridDropDown::TDropDownItem>(grid, images);
    grid->Sorting = gsSingleColumn;
    grid->HoverRow = true;
    // Counting from 0, row 3 is Paris, the text the selection journey expects in this field.
    grid->SetItemIndex(3);

    auto* narrowing = new TPlusGridDropDown(form);
    narrowing->SetName("Narrowing");
    place(narrowing, "Narrowing grid");
    FillCities<TPlusGridDropDown, PlusCustomGridDropDown::TDropDownItem>(narrowing, images);
    narrowing->LookupMethod = lmNarrowDown;
    narrowing->ApplyColorStyle(0);
    // Holds the pointer by value because it is called long after this function has returned.
    auto type = [narrowing] {
        for (char c : {'a', 'r'})
            narrowing->GetGrid()->Perform(WM_CHAR, WPARAM(c), 0);
    };
    // Filled by position, and the first three have the same type, so swapping two would still
    // compile.
    return {multi, grid, narrowing, type};
}
