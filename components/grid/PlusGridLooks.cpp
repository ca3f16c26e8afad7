// Looks and colour styles: the ten looks of the grid, the sixteen colour styles
// (each a set of colours for fixed cells, selection, active cell, search
// footer, grid lines and sort header), the colour set that turns the grid flat
// with glyph check boxes, the adaptation to the desktop's theme, and the
// settings objects of control, progress and modified-row looks.
#include "components/grid/PlusGrid.h"
#include "components/grid/PlusGridState.h"

#include "components/grid/PlusStyleIF.h"

// ---------------------------------------------------------------- control look

TControlLook::TControlLook(TPlusStringGrid* grid)
    : grid_(grid), checkedGlyph_(std::make_unique<TBitmap>()), unCheckedGlyph_(std::make_unique<TBitmap>()),
      radioOnGlyph_(std::make_unique<TBitmap>()), radioOffGlyph_(std::make_unique<TBitmap>())
{
    // The slots follow the order of the targets table in SetGradient: 0 to 3 are the normal state,
    // 4 to 8 hover, 9 to 13 pressed. They are filled directly, so building the object leaves the
    // grid's FixedLookColors as they are.
    gradient_ = {clNone, clNone,   clNone, clNone,   clGray, clWhite, clNone,
                 clNone, clSilver, clGray, clSilver, clNone, clNone,  clGray};
}

TControlLook::~TControlLook() = default;

// A look built without a grid only stores its values; there is nothing to repaint then.
void TControlLook::Repaint()
{
    if (grid_)
        grid_->Invalidate();
}

// The picture is assigned into the bitmap this object already owns, so the owned pointer stays the
// same and value remains the caller's.
void TControlLook::CopyGlyph(TBitmap* own, TBitmap* value)
{
    own->Assign(value);
    Repaint();
}

// Each colour lives twice: in gradient_ as it was given, and in the grid's FixedLookColors. With
// skipNone, clNone is stored here but the grid keeps its earlier colour; without it, clNone also
// clears the grid's colour. index must be 0 to 13, as neither array access checks it.
void TControlLook::SetGradient(int index, TColor value, bool skipNone, bool repaint)
{
    gradient_[size_t(index)] = value;
    if (!grid_ || (skipNone && value == clNone))
        return;
    TFixedLookColors& f = grid_->FixedLookColors;
    // The position in this table is the index the setters pass, so its order must match theirs and
    // the initial values in the constructor. Index 8, for example, is HoverBorder. System colours
    // such as clBtnFace are turned into plain RGB on the way, while clNone is kept as the marker
    // for no colour.
    TColor* targets[14] = {&f.From,         &f.To,        &f.MirrorFrom,      &f.MirrorTo,
                           &f.HoverFrom,    &f.HoverTo,   &f.HoverMirrorFrom, &f.HoverMirrorTo,
                           &f.HoverBorder,  &f.DownFrom,  &f.DownTo,          &f.DownMirrorFrom,
                           &f.DownMirrorTo, &f.DownBorder};
    *targets[index] = value == clNone ? clNone : ColorToRGB(value);
    if (repaint)
        grid_->Invalidate();
}

// From and To skip clNone: SetFixedGradientFrom(clNone) empties slot 0 but leaves
// FixedLookColors.From alone. The style methods rely on this to drop the stored gradient while the
// grid keeps its fixed colours.
void TControlLook::SetFixedGradientFrom(TColor v)
{
    SetGradient(0, v, true, true);
}
void TControlLook::SetFixedGradientTo(TColor v)
{
    SetGradient(1, v, true, true);
}
// The mirror pairs, here and in the hover and pressed states, let clNone through, so passing it
// really removes the second half of the gradient from the grid.
void TControlLook::SetFixedGradientMirrorFrom(TColor v)
{
    SetGradient(2, v, false, true);
}
void TControlLook::SetFixedGradientMirrorTo(TColor v)
{
    SetGradient(3, v, false, true);
}
// Hover and pressed colours are set without a repaint; a caller that needs them on screen at once
// has to invalidate the grid itself.
void TControlLook::SetFixedGradientHoverFrom(TColor v)
{
    SetGradient(4, v, true, false);
}
void TControlLook::SetFixedGradientHoverTo(TColor v)
{
    SetGradient(5, v, true, false);
}
void TControlLook::SetFixedGradientHoverMirrorFrom(TColor v)
{
    SetGradient(6, v, false, false);
}
void TControlLook::SetFixedGradientHoverMirrorTo(TColor v)
{
    SetGradient(7, v, false, false);
}
void TControlLook::SetFixedGradientHoverBorder(TColor v)
{
    SetGradient(8, v, true, false);
}
void TControlLook::SetFixedGradientDownFrom(TColor v)
{
    SetGradient(9, v, true, false);
}
void TControlLook::SetFixedGradientDownTo(TColor v)
{
    SetGradient(10, v, true, false);
}
void TControlLook::SetFixedGradientDownMirrorFrom(TColor v)
{
    SetGradient(11, v, false, false);
}
void TControlLook::SetFixedGradientDownMirrorTo(TColor v)
{
    SetGradient(12, v, false, false);
}
void TControlLook::SetFixedGradientDownBorder(TColor v)
{
    SetGradient(13, v, true, false);
}

// Most slots are written straight to gradient_, which leaves the grid's matching colours
// untouched. The normal and pressed mirror colours go through their setters because clNone must
// also reach FixedLookColors; otherwise the mirror half of a previous style would survive into a
// style that has none.
void TControlLook::ResetColors()
{
    color_ = clBlack;
    commentColor_ = clRed;
    ProgressBorderColor = clGray;
    gradient_[0] = gradient_[1] = clNone;
    gradient_[4] = clGray;
    gradient_[5] = clWhite;
    gradient_[6] = gradient_[7] = clNone;
    gradient_[8] = clSilver;
    gradient_[9] = clGray;
    gradient_[10] = clSilver;
    gradient_[13] = clGray;
    SetFixedGradientMirrorFrom(clNone);
    SetFixedGradientMirrorTo(clNone);
    SetFixedGradientDownMirrorFrom(clNone);
    SetFixedGradientDownMirrorTo(clNone);
}

// A null source, another type or the object itself changes nothing. The glyphs are copied picture
// by picture into this object's own bitmaps. The gradient array is copied as a whole without
// SetGradient, so the grid's FixedLookColors are not touched.
void TControlLook::Assign(TPersistent* source)
{
    auto* o = dynamic_cast<TControlLook*>(source);
    if (!o || o == this)
        return;
    checkSize_ = o->checkSize_;
    radioSize_ = o->radioSize_;
    controlStyle_ = o->controlStyle_;
    checkedGlyph_->Assign(o->checkedGlyph_.get());
    unCheckedGlyph_->Assign(o->unCheckedGlyph_.get());
    radioOnGlyph_->Assign(o->radioOnGlyph_.get());
    radioOffGlyph_->Assign(o->radioOffGlyph_.get());
    progressMarginX_ = o->progressMarginX_;
    progressMarginY_ = o->progressMarginY_;
    commentColor_ = o->commentColor_;
    color_ = o->color_;
    ProgressBorderColor = o->ProgressBorderColor;
    CheckAlwaysActive = o->CheckAlwaysActive;
    RadioAlwaysActive = o->RadioAlwaysActive;
    gradient_ = o->gradient_;
    dropDownAlwaysVisible_ = o->dropDownAlwaysVisible_;
    spinButtonsAlwaysVisible_ = o->spinButtonsAlwaysVisible_;
}

// ---------------------------------------------------------------- progress and
// modified looks

void TGridProgressAppearance::Changed()
{
    if (OnChange)
        OnChange(this);
}

// The fields are written directly rather than through setters, so a listener hears of the whole
// copy once, through the single Changed call at the end. OnChange itself is not copied: each
// object keeps its own listener.
void TGridProgressAppearance::Assign(TPersistent* source)
{
    auto* o = dynamic_cast<TGridProgressAppearance*>(source);
    if (!o || o == this)
        return;
    CompleteColor_ = o->CompleteColor_;
    CompleteFontColor_ = o->CompleteFontColor_;
    UnCompleteColor_ = o->UnCompleteColor_;
    UnCompleteFontColor_ = o->UnCompleteFontColor_;
    Level0Color_ = o->Level0Color_;
    Level0ColorTo_ = o->Level0ColorTo_;
    Level1Color_ = o->Level1Color_;
    Level1ColorTo_ = o->Level1ColorTo_;
    Level2Color_ = o->Level2Color_;
    Level2ColorTo_ = o->Level2ColorTo_;
    Level3Color_ = o->Level3Color_;
    Level3ColorTo_ = o->Level3ColorTo_;
    Level1Perc_ = o->Level1Perc_;
    Level2Perc_ = o->Level2Perc_;
    BorderColor_ = o->BorderColor_;
    ShowBorder_ = o->ShowBorder_;
    Stacked_ = o->Stacked_;
    ShowPercentage_ = o->ShowPercentage_;
    CompletionSmooth_ = o->CompletionSmooth_;
    ShowGradient_ = o->ShowGradient_;
    Steps_ = o->Steps_;
    Style = o->Style;
    Changed();
}

// A null source, one of another type, or the object itself leaves both values as they are.
void TShowModified::Assign(TPersistent* source)
{
    if (auto* o = dynamic_cast<TShowModified*>(source); o && o != this) {
        color_ = o->color_;
        Enabled = o->Enabled;
    }
}

void TShowModified::SetColor(TColor value)
{
    color_ = value;
    if (OnChange)
        OnChange(this);
}

// ---------------------------------------------------------------- looks

void TPlusStringGrid::GetLookName(TGridLook look, String& name)
{
    static const char* const kNames[] = {"Standard", "Soft",          "Classic",   "Virel",     "Windows XP",
                                         "ListView", "Windows Vista", "Windows 7", "Office2007"};
    if (look >= glStandard && look <= glOffice2007)
        name = kNames[look];
}

// Setting the look already in use does nothing, not even a refresh of its colours. Style methods
// that call this therefore set their own colours afterwards instead of counting on the ones
// applied here.
void TPlusStringGrid::SetLook(TGridLook value)
{
    if (value == st_->look_)
        return;
    // The look must be stored before the switch. glVista, for example, runs ApplyStyleColors(10),
    // which reaches ApplyVistaOrWin7Style and calls SetLook(glVista) again; that inner call
    // returns at the check above. Stored later, the two would call each other without end.
    st_->look_ = value;
    const bool designing = HasState(csDesigning);
    if (value != glCustom) {
        st_->controlLook_->SetFixedGradientMirrorFrom(clNone);
        st_->controlLook_->SetFixedGradientMirrorTo(clNone);
        st_->controlLook_->SetFixedGradientFrom(clNone);
        st_->controlLook_->SetFixedGradientTo(clNone);
        // The From and To setters above skip the grid when given clNone, so the grid's own copies
        // have to be cleared here.
        FixedLookColors.From = FixedLookColors.To = FixedLookColors.MirrorFrom = FixedLookColors.MirrorTo = clNone;
        st_->sortSettings_->SetHeaderColor(clNone);
    }
    switch (value) {
    case glVista:
        // The style runs ResetStyleColors first, which puts the selection look back to 0, so the
        // selection look of this look is set after it.
        ApplyStyleColors(10);
        CurrentColorStyle = 10;
        SetSelectionLook(1);
        break;
    case glWin7:
        ApplyStyleColors(11);
        CurrentColorStyle = 11;
        SetSelectionLook(2);
        break;
    case glOffice2007:
        ApplyStyleColors(4);
        CurrentColorStyle = 4;
        SetSelectionLook(3);
        break;
    // A custom look keeps whatever colours are in place; only the stored look changes and the grid
    // is repainted.
    case glCustom:
        break;
    default: {
        // Editors get style 6 for all the looks handled here. When a colour style caused the look
        // change, ApplyColorStyle sends them its own number afterwards, so that one is the last
        // they receive.
        if (!designing)
            ApplyStyleToEditors(6);
        SetSelectionLook(0);
        // During loading the colours below are not applied. The clearing before the switch and the
        // selection look have already taken effect by then.
        if (Loading())
            break;
        if (value == glStandard || value == glSoft || value == glClassic) {
            SetFixedColor(clBtnFace);
            st_->controlLook_->SetFixedGradientFrom(clBtnFace);
            // clNone does not reach the grid through this setter; FixedLookColors.To is already
            // clNone from the clearing before the switch, which leaves these looks with one plain
            // header colour.
            st_->controlLook_->SetFixedGradientTo(clNone);
        } else {
            st_->controlLook_->SetFixedGradientFrom(clWhite);
            st_->controlLook_->SetFixedGradientTo(clBtnFace);
        }
        SetGridFixedLineColor(clGray);
        st_->controlLook_->SetFixedGradientMirrorFrom(clNone);
        st_->controlLook_->SetFixedGradientMirrorTo(clNone);
        FixedLookColors.MirrorFrom = FixedLookColors.MirrorTo = clNone;
        SetGridLineColor(clSilver);
        if (value == glVirel || value == glXP) {
            st_->activeCellColor_ = TColor(0xEACAB6);
            st_->activeCellColorTo_ = clNone;
            SetSelectionColor(TColor(0xEACAB6));
            SetSelectionColorTo(clNone);
            SetSelectionTextColor(clBlack);
            // The footer takes the fixed colours as they are at this point, white to button face,
            // before the gradient is set again below. With glVirel the headers then end in
            // clSilver while the footer still ends in the button face.
            SearchFooterColor = FixedLookColors.From;
            SearchFooterColorTo = FixedLookColors.To;
            st_->controlLook_->SetFixedGradientFrom(clWhite);
            st_->controlLook_->SetFixedGradientTo(value == glXP ? clBtnFace : clSilver);
            st_->controlLook_->SetFixedGradientHoverFrom(TColor(0xCFD0D1));
            st_->controlLook_->SetFixedGradientHoverTo(TColor(0xBEC6C8));
            st_->controlLook_->SetFixedGradientHoverMirrorFrom(TColor(0xBEC6C8));
            st_->controlLook_->SetFixedGradientHoverMirrorTo(TColor(0xABBCBF));
            st_->controlLook_->SetFixedGradientDownFrom(TColor(0x868788));
            st_->controlLook_->SetFixedGradientDownTo(TColor(0x737C7E));
            st_->controlLook_->SetFixedGradientDownMirrorFrom(TColor(0x737C7E));
            st_->controlLook_->SetFixedGradientDownMirrorTo(TColor(0x627376));
        } else {
            st_->activeCellColor_ = clGray;
            st_->activeCellColorTo_ = clNone;
            SetSelectionColor(clHighlight);
            SetSelectionTextColor(clHighlightText);
            SearchFooterColor = SearchFooterColorTo = clBtnFace;
        }
        break;
    }
    }
    Invalidate();
}

// The first pointer of an entry may be null when only its colour set target is wanted, hence the
// check.
void TPlusStringGrid::ApplyStyleToEditors(uint8_t style)
{
    for (auto& [styled, target] : st_->styledEditors_)
        if (styled)
            styled->ApplyColorStyle(style);
}

// There is no check for duplicates, so an editor added twice is styled twice. The pointers are
// called through on later style changes, so an editor must be taken out with RemoveStyledEditor
// before it is destroyed.
void TPlusStringGrid::AddStyledEditor(IColorStyled* editor, IColorSetTarget* colorSetTarget)
{
    st_->styledEditors_.emplace_back(editor, colorSetTarget);
}

// Removes all entries of the editor, together with their colour set targets, and does nothing if
// there are none.
void TPlusStringGrid::RemoveStyledEditor(IColorStyled* editor)
{
    std::erase_if(st_->styledEditors_, [editor](const auto& e) { return e.first == editor; });
}

// Applies a style to the grid and then to the registered editors. For style 9 on a grid with the
// standard look, SetLook(glOffice2007) first applies style 4 and records 4; the colours of 9 are
// then laid over it and the number is put back to 9. At design time the editors are left alone.
void TPlusStringGrid::ApplyColorStyle(uint8_t style)
{
    CurrentColorStyle = style;
    ApplyStyleColors(style);
    // the look a style sets applies its own style first: the asked one is the one kept
    CurrentColorStyle = style;
    if (!HasState(csDesigning))
        ApplyStyleToEditors(style);
}

// Starts from the reset so that nothing of the previous style's selection, sort header or control
// colours shows through where the new style sets none. Numbers without a case, such as 8 or 16,
// get only that reset and a repaint.
void TPlusStringGrid::ApplyStyleColors(uint8_t style)
{
    ResetStyleColors();
    switch (style) {
    case 0:
    case 1:
    case 2: ApplyTintedXPStyle(style); break;
    case 3: ApplyWhiteXPStyle(); break;
    case 4:
    case 5:
    case 9: ApplyOffice2007LookStyle(style); break;
    case 6: ApplyButtonFaceXPStyle(); break;
    case 7: ApplyWhiteHeaderStyle(); break;
    case 10:
    case 11: ApplyVistaOrWin7Style(style == 10); break;
    case 12: SetLook(glStandard); break;
    case 13:
    case 14:
    // The three flat styles become table rows 0 to 2, so style 14 uses shade 1.
    case 15: ApplyFlatOffice2007Style(style - 13); break;
    default: break;
    }
    Invalidate();
}

// The look and FixedLookColors.From and To are not reset here; the style that follows has to set
// them, directly or through SetLook.
void TPlusStringGrid::ResetStyleColors()
{
    SetSelectionColor(clHighlight);
    SetSelectionColorTo(clNone);
    SetSelectionTextColor(clHighlightText);
    SetSelectionLook(0);
    SetStyleSortHeader(clNone, clNone, clNone, clNone);
    st_->controlLook_->ResetColors();
}

// Writes the fields without a repaint; the style methods leave that to the Invalidate at the end
// of ApplyStyleColors.
void TPlusStringGrid::SetStyleActiveCell(TColor from, TColor to)
{
    st_->activeCellColor_ = from;
    st_->activeCellColorTo_ = to;
}

// Stores the colours as given, without turning system colours into RGB as SetGradient does, and
// drops the mirror half.
void TPlusStringGrid::SetStyleFixedColors(TColor from, TColor to)
{
    FixedLookColors.From = from;
    FixedLookColors.To = to;
    FixedLookColors.MirrorFrom = FixedLookColors.MirrorTo = clNone;
}

void TPlusStringGrid::SetStyleLines(TColor grid, TColor fixed)
{
    SetGridLineColor(grid);
    SetGridFixedLineColor(fixed);
}

// The footer ends in MirrorTo, not To. After SetStyleFixedColors that is clNone, so the footer has
// a single colour; in the Vista style it runs from 0xFFFFFF to 0xF4F2F1. Call it only once the
// fixed colours are final.
void TPlusStringGrid::SetStyleFooterFromFixed()
{
    SearchFooterColor = FixedLookColors.From;
    SearchFooterColorTo = FixedLookColors.MirrorTo;
}

void TPlusStringGrid::SetStyleSortHeader(TColor from, TColor to, TColor mirrorFrom, TColor mirrorTo)
{
    st_->sortSettings_->SetHeaderColor(from);
    st_->sortSettings_->SetHeaderColorTo(to);
    st_->sortSettings_->SetHeaderMirrorColor(mirrorFrom);
    st_->sortSettings_->SetHeaderMirrorColorTo(mirrorTo);
}

void TPlusStringGrid::SetStyleFixedGradient(TColor from, TColor to)
{
    st_->controlLook_->SetFixedGradientFrom(from);
    st_->controlLook_->SetFixedGradientTo(to);
}

// tint is the style number itself and indexes both tables, so it must be 0 to 2.
void TPlusStringGrid::ApplyTintedXPStyle(int tint)
{
    static const TColor kFrom[3] = {TColor(0xFCE1CB), TColor(0xECE2E1), TColor(0xCFF0EA)};
    static const TColor kTo[3] = {TColor(0xE0A57D), TColor(0xB39698), TColor(0x8CC0B1)};
    // SetLook comes first because a change of look overwrites the fixed, active cell, selection
    // and line colours set below.
    SetLook(glXP);
    SetStyleFixedColors(kFrom[tint], kTo[tint]);
    // TColor holds its bytes as blue, green, red: 0x1595EE is red EE, green 95, blue 15, an
    // orange. The same pair is used for the selection below.
    SetStyleActiveCell(TColor(0x94E6FB), TColor(0x1595EE));
    SetStyleFixedGradient(kFrom[tint], FixedLookColors.To);
    SetStyleLines(TColor(0xC0C0C0), TColor(0x808080));
    SetStyleFooterFromFixed();
    st_->selectionColor_ = TColor(0x94E6FB);
    st_->selectionColorTo_ = TColor(0x1595EE);
    st_->selectionTextColor_ = clBlack;
}

void TPlusStringGrid::ApplyWhiteXPStyle()
{
    SetLook(glXP);
    SetStyleActiveCell(TColor(0xD8D5D4), TColor(0xD8D5D4));
    SetStyleFixedColors(TColor(0xFFFFFF), TColor(0xCCD4D8));
    // Clears only the control look's stored From and To; the white to 0xCCD4D8 gradient just set
    // in FixedLookColors stays.
    SetStyleFixedGradient(clNone, clNone);
    SetStyleLines(TColor(0xC0C0C0), TColor(0x808080));
    SetStyleFooterFromFixed();
}

// Styles 4 and 5 have their own colour rows and any other number takes the grey one. When the look
// changes, SetLook has already applied the whole of style 4, so each value that differs from blue
// must be written after it.
void TPlusStringGrid::ApplyOffice2007LookStyle(int style)
{
    struct Colours {
        TColor activeFrom, activeTo, fixedFrom, fixedTo, gridLine, fixedLine, selection;
    };
    static const Colours kBlue{TColor(0x9DD8F9), TColor(0x5EC1F1), TColor(0xFBF9F6), TColor(0xE8DBD2),
                               TColor(0xF1EDEB), TColor(0xD1BBA4), TColor(0x5EC1F1)};
    static const Colours kSilver{TColor(0x9DD8F9), TColor(0x5EC1F1), TColor(0xF7F7F7), TColor(0xDEDEDE),
                                 TColor(0xE5D7D0), TColor(0x808080), TColor(0x5EC1F1)};
    static const Colours kGrey{TColor(0x99CCFF), TColor(0x699CFF), TColor(0xF3F3F1), TColor(0xCAC9C8),
                               TColor(0xE5D7D0), TColor(0x808080), TColor(0x95C7F5)};
    const Colours& c = style == 4 ? kBlue : style == 5 ? kSilver : kGrey;
    SetLook(glOffice2007);
    SetStyleActiveCell(c.activeFrom, c.activeTo);
    if (style == 9) { // the mirror colours stay
        FixedLookColors.From = c.fixedFrom;
        FixedLookColors.To = c.fixedTo;
    } else {
        SetStyleFixedColors(c.fixedFrom, c.fixedTo);
    }
    // Here the stored gradient is filled with the same colours as the grid instead of being
    // emptied.
    SetStyleFixedGradient(FixedLookColors.From, FixedLookColors.To);
    SetStyleLines(c.gridLine, c.fixedLine);
    SetSelectionColor(c.selection);
    SetSelectionTextColor(clBlack);
    SetStyleFooterFromFixed();
    if (style == 4)
        SetOffice2007BlueHeaderStates();
}

// Gives the blue style its hover colours and one uniform pressed colour, 0xE4C19D, border
// included.
void TPlusStringGrid::SetOffice2007BlueHeaderStates()
{
    TControlLook* cl = st_->controlLook_.get();
    cl->SetFixedGradientHoverFrom(TColor(0xE4E2DF));
    cl->SetFixedGradientHoverTo(TColor(0xDBD3CD));
    cl->SetFixedGradientHoverMirrorFrom(TColor(0xDBD3CD));
    cl->SetFixedGradientHoverMirrorTo(TColor(0xD2C5BC));
    cl->SetFixedGradientHoverBorder(TColor(0xB79F87));
    cl->SetFixedGradientDownFrom(TColor(0xE4C19D));
    cl->SetFixedGradientDownTo(TColor(0xE4C19D));
    cl->SetFixedGradientDownMirrorFrom(TColor(0xE4C19D));
    cl->SetFixedGradientDownMirrorTo(TColor(0xE4C19D));
    cl->SetFixedGradientDownBorder(TColor(0xE4C19D));
    // ResetStyleColors has put the selection look to 0, and SetLook returns early when the look is
    // already glOffice2007, so 3 has to be set again here.
    if (st_->look_ == glOffice2007)
        SetSelectionLook(3);
}

void TPlusStringGrid::ApplyButtonFaceXPStyle()
{
    SetLook(glXP);
    SetStyleActiveCell(clBtnFace, clBtnFace);
    SetStyleFixedColors(clBtnFace, clBtnFace);
    SetStyleFixedGradient(clNone, clNone);
    SetStyleLines(TColor(0xC0C0C0), TColor(0x808080));
    SetStyleFooterFromFixed();
}

// Unlike the XP and Office styles, this one does not call SetLook: it recolours the grid within
// its current look.
void TPlusStringGrid::ApplyWhiteHeaderStyle()
{
    SetStyleActiveCell(TColor(0x94E6FB), TColor(0x1595EE));
    SetStyleFixedColors(TColor(0xFFFFFF), clBtnFace);
    SetStyleFixedGradient(clNone, clNone);
    SetStyleLines(TColor(0xC0C0C0), TColor(0x808080));
    SetStyleFooterFromFixed();
}

// Also reached from SetLook itself, where the SetLook call here returns at once. The fixed colours
// must follow that call, since a change of look clears them, and the footer must follow the fixed
// colours it copies.
void TPlusStringGrid::ApplyVistaOrWin7Style(bool vista)
{
    SetLook(vista ? glVista : glWin7);
    SetVistaOrWin7FixedColors(vista);
    SetStyleSortHeader(TColor(0xFCF9F2), TColor(0xFCF9F2), TColor(0xF9F1E1), TColor(0xF6ECD8));
    if (vista)
        SetStyleActiveCell(TColor(0xFDF8F1), TColor(0xFCEFD5));
    else
        SetStyleActiveCell(TColor(0xFCEBDC), TColor(0xFCDBC1));
    // the gradient setters only write the fixed-look colours: the grid keeps them
    SetStyleFixedGradient(clNone, clNone);
    SetSelectionColor(TColor(0xEACAB6));
    SetSelectionTextColor(clBlack);
    SetStyleFooterFromFixed();
    // Needed when the look was already set: the reset has put the selection look to 0 and SetLook
    // did not run its own call.
    SetSelectionLook(vista ? 1 : 2);
    SetStyleLines(TColor(0xECECF0), TColor(0xD4D2D1));
}

void TPlusStringGrid::SetVistaOrWin7FixedColors(bool vista)
{
    TFixedLookColors& flc = FixedLookColors;
    if (vista) {
        flc.From = flc.To = TColor(0xFFFFFF);
        flc.MirrorFrom = TColor(0xFAF8F7);
        flc.MirrorTo = TColor(0xF4F2F1);
        flc.HoverFrom = flc.HoverTo = TColor(0xFFF7E3);
        flc.HoverMirrorFrom = TColor(0xFFEDBD);
        flc.HoverMirrorTo = TColor(0xFBE7B7);
        flc.HoverBorder = TColor(0xE3C993);
    } else {
        flc.From = TColor(0xFDFCFA);
        flc.To = TColor(0xFAF0E6);
        flc.MirrorFrom = TColor(0xF4E6DC);
        flc.MirrorTo = TColor(0xF7E9DD);
        flc.HoverFrom = TColor(0xFDF8F3);
        flc.HoverTo = TColor(0xF9F3EF);
        flc.HoverMirrorFrom = flc.HoverMirrorTo = clNone;
        flc.HoverBorder = TColor(0xEEE8E3);
    }
    // The setters below write back into FixedLookColors, so the values are read from a copy that
    // cannot change on the way.
    const TFixedLookColors copy = flc;
    TControlLook* cl = st_->controlLook_.get();
    SetStyleFixedGradient(copy.From, copy.To);
    cl->SetFixedGradientMirrorFrom(copy.MirrorFrom);
    cl->SetFixedGradientMirrorTo(copy.MirrorTo);
    // hover, hover mirror and pressed: Vista's hover colours are its fixed-look ones
    const TColor vistaStates[9] = {copy.HoverFrom,    copy.HoverTo,      copy.HoverMirrorFrom,
                                   copy.HoverMirrorTo, TColor(0xF9E4BC), TColor(0xF9E4BC),
                                   TColor(0xF7D68D),   TColor(0xF5D18A), TColor(0xAE904F)};
    // These go through the setters and so replace the Windows 7 hover colours written above:
    // HoverFrom ends as 0xFEFBF8, not 0xFDF8F3, and the empty hover mirror becomes 0xF4E4D7 to
    // 0xE8D2C1. HoverBorder has no entry here and keeps 0xEEE8E3.
    const TColor win7States[9] = {TColor(0xFEFBF8), TColor(0xFAF2ED), TColor(0xF4E4D7),
                                  TColor(0xE8D2C1), TColor(0xF1E8DD), TColor(0xF1E4D8),
                                  TColor(0xECDBCF), TColor(0xEDDCCF), TColor(0xD5BCAA)};
    // Entries 0 to 3 are hover, 4 to 7 pressed and 8 the pressed border; both tables must keep
    // that order.
    const TColor* s = vista ? vistaStates : win7States;
    cl->SetFixedGradientHoverFrom(s[0]);
    cl->SetFixedGradientHoverTo(s[1]);
    cl->SetFixedGradientHoverMirrorFrom(s[2]);
    cl->SetFixedGradientHoverMirrorTo(s[3]);
    cl->SetFixedGradientDownFrom(s[4]);
    cl->SetFixedGradientDownTo(s[5]);
    cl->SetFixedGradientDownMirrorFrom(s[6]);
    cl->SetFixedGradientDownMirrorTo(s[7]);
    cl->SetFixedGradientDownBorder(s[8]);
}

// shade must be 0 to 2, as it indexes all three tables. The header is one flat colour because
// From, To and both mirror colours get the same value, and the footer follows from that.
void TPlusStringGrid::ApplyFlatOffice2007Style(int shade)
{
    static const TColor kFixed[3] = {TColor(0xF5E7DA), TColor(0xE8E3DF), TColor(0x6A6A6A)};
    static const TColor kSortHeader[3] = {TColor(0xD6CEC7), TColor(0xAAAAAA), TColor(0xBABABA)};
    static const TColor kFixedLine[3] = {TColor(0xC7B0A0), TColor(0xBAB5B1), TColor(0x444444)};
    TFixedLookColors& flc = FixedLookColors;
    // A change of look applies the blue style 4 first, hover and pressed colours included, so all
    // of those are written again below.
    SetLook(glOffice2007);
    flc.From = flc.To = flc.MirrorFrom = flc.MirrorTo = kFixed[shade];
    flc.HoverFrom = flc.HoverTo = flc.HoverMirrorFrom = flc.HoverMirrorTo = flc.HoverBorder = clNone;
    const TFixedLookColors copy = flc;
    TControlLook* cl = st_->controlLook_.get();
    SetStyleFixedGradient(kFixed[shade], copy.To);
    cl->SetFixedGradientMirrorFrom(copy.MirrorFrom);
    cl->SetFixedGradientMirrorTo(copy.MirrorTo);
    cl->SetFixedGradientHoverFrom(TColor(0x6BDFFF));
    cl->SetFixedGradientHoverTo(TColor(0xAFEFFF));
    cl->SetFixedGradientHoverMirrorFrom(TColor(0xAFEFFF));
    cl->SetFixedGradientHoverMirrorTo(TColor(0xE6FCFF));
    cl->SetFixedGradientHoverBorder(TColor(0x3ABFE8));
    cl->SetFixedGradientDownFrom(TColor(0x5BD5FF));
    cl->SetFixedGradientDownTo(TColor(0x64E0FF));
    cl->SetFixedGradientDownMirrorFrom(TColor(0x64E0FF));
    cl->SetFixedGradientDownMirrorTo(TColor(0x71EFFF));
    cl->SetFixedGradientDownBorder(TColor(0x308AC2));
    SetStyleSortHeader(kSortHeader[shade], kSortHeader[shade], kSortHeader[shade], kSortHeader[shade]);
    SetStyleActiveCell(TColor(0x5BD5FF), TColor(0x71EFFF));
    SetStyleFixedGradient(clNone, clNone);
    SetSelectionColor(TColor(0xFFDBB7));
    SetSelectionTextColor(clBlack);
    SetStyleFooterFromFixed();
    // Undoes the selection look 3 that a change to glOffice2007 sets; it has to come after
    // SetLook.
    SetSelectionLook(0);
    SetStyleLines(TColor(0xC0C0C0), kFixedLine[shade]);
}

namespace {

// The flat look's glyphs, drawn here: a 15-pixel box or a 12-pixel circle in the flat look's
// grey and blue, on the transparent colour of the top-left pixel.
void LoadFlatGlyph(TBitmap* bitmap, const String& /*name*/, bool radio, bool on)
{
    const int size = radio ? 12 : 15;
    const TColor blue = RGB(0x2B, 0x57, 0x9A);
    const TColor frame = on ? blue : RGB(0x8A, 0x8A, 0x8A);
    bitmap->SetSize(size, size);
    TCanvas* canvas = bitmap->Canvas();
    // The magenta background must remain in the top-left pixel, which gives the transparent
    // colour. The shapes therefore start at 1 and, as the right and bottom edges are exclusive, a
    // 15-pixel box covers pixels 1 to 13.
    canvas->Brush->Color = RGB(255, 0, 255);
    canvas->FillRect(TRect(0, 0, size, size));
    canvas->Pen->Color = frame;
    canvas->Pen->Width = 1;
    if (radio) {
        canvas->Brush->Color = clWhite;
        canvas->Ellipse(1, 1, size - 1, size - 1);
        if (on) {
            canvas->Brush->Color = frame;
            canvas->Ellipse(3, 3, size - 3, size - 3);
        }
    } else {
        canvas->Brush->Color = on ? blue : clWhite;
        canvas->Rectangle(1, 1, size - 1, size - 1);
        if (on) {
            canvas->Pen->Color = clWhite;
            canvas->Pen->Width = 2;
            // The tick goes from the left down to its low point at (6, 10) and up to the right, in
            // white on the blue box.
            canvas->MoveTo(4, 7);
            canvas->LineTo(6, 10);
            canvas->LineTo(11, 4);
        }
    }
}

} // namespace

// Uses entries 0, 2, 3, 5, 6 and 8 of the set: grid background, grid font, fixed cells, fixed
// font, selection and selection text. CurrentColorStyle is not changed.
void TPlusStringGrid::ApplyColorSet(const TControlColorSet& colors)
{
    GridColorSet = colors;
    SetFlat(true);
    // The classic look has to be set before the colours, because a change of look writes the
    // fixed, selection and line colours itself.
    SetLook(glClassic);
    SetFixedColor(colors.Colors[3]);
    st_->fixedFont_->Color = colors.Colors[5];
    st_->fixedFont_->Name = "Segoe UI";
    SetColor(colors.Colors[0]);
    Font()->Name = "Segoe UI";
    Font()->Color = colors.Colors[2];
    SetSelectionColor(colors.Colors[6]);
    SetSelectionTextColor(colors.Colors[8]);
    SetSelectionColorTo(clNone);
    // The same 230 in all three bytes gives a light grey, 0xE6E6E6, whatever the colour set holds.
    SetGridLineColor(TColor(230 | (230 << 8) | (230 << 16)));
    SetGridFixedLineColor(ScaleColorPercent(colors.Colors[3], -20));
    st_->controlLook_->SetControlStyle(csGlyph);
    LoadFlatGlyph(st_->controlLook_->CheckedGlyph(), "metrocheckon", false, true);
    LoadFlatGlyph(st_->controlLook_->UnCheckedGlyph(), "metrocheckoff", false, false);
    LoadFlatGlyph(st_->controlLook_->RadioOffGlyph(), "metroradiooff", true, false);
    LoadFlatGlyph(st_->controlLook_->RadioOnGlyph(), "metroradioon", true, true);
    // Only editors registered with a colour set target take part; this runs after SetLook, so the
    // set arrives after any style 6 that call sent them.
    for (auto& [styled, target] : st_->styledEditors_)
        if (target)
            target->ApplyColorSet(GridColorSet);
    st_->controlLook_->SetFlatButton(true);
    Invalidate();
}

// The theme last adapted to is remembered, so a repeated call with the same theme keeps colours
// changed since then. A ThemeForTest of 0 or more takes the place of the system's answer.
void TPlusStringGrid::AdaptToOfficeTheme()
{
    if (HasState(csDesigning))
        return;
    const int t = ThemeForTest >= 0 ? ThemeForTest : GetSystemStyleTheme();
    if (t == AdaptedTheme)
        return;
    // Indexed by theme, and not in step with the style numbers: theme 5 gives style 9, theme 6
    // style 5 and theme 7 style 13. A theme outside 0 to 9 leaves the colours as they are.
    static const uint8_t kStyles[10] = {0, 1, 2, 3, 4, 9, 5, 13, 14, 15};
    if (t >= 0 && t <= 9)
        ApplyColorStyle(kStyles[t]);
    AdaptedTheme = BYTE(t);
}

// Switching on adapts at once, except during loading, when only the flag is stored. Switching off
// keeps the colours already applied.
void TPlusStringGrid::SetAutoThemeAdapt(bool value)
{
    st_->autoThemeAdapt_ = value;
    if (value && !Loading())
        AdaptToOfficeTheme();
}
