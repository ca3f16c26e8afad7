/*
 * Takes clipboard text for a number editor, decides whether its characters could belong to a
 * number, and shows the refusal over the edit when they can't. Characters are checked one by one
 * and the value is not read on success, so "1e" or "--" passes here.
 */
#include "components/grid/PastedNumbers.h"

#include "platform/framework/Clipbrd.h"
#include "platform/framework/StdCtrls.h"
#include "platform/rtl/TypedNumbers.h"

String PastedNumberText() { return TypedNumberText(Clipboard()->AsWideText()); }

bool TakePastedNumber(String& text, String& why)
{
    const String pasted = Trim(text);
    const TNumberSeparators sep = CurrentNumberSeparators();
    bool partOfANumber = !pasted.empty() && !(sep.commaRefused && pasted.find(',') != String::npos);
    for (const char c : pasted)
        if (!((c >= '0' && c <= '9') || c == sep.decimal || c == sep.thousand || c == '-' || c == '\x96' ||
              c == '+' || c == 'e' || c == 'E'))
            partOfANumber = false;
    if (partOfANumber) {
        text = pasted;
        return true;
    }
    double value = 0;
    String reason;
    // This case gets its own reason; for the other refused texts ReadTypedNumber supplies one.
    if (pasted.find('\xA0') != String::npos)
        reason = "a no-break space stands inside it, and no number holds one";
    else
        ReadTypedNumber(pasted, value, &reason);
    if (reason.empty()) // (a text of no character at all)
        reason = "nothing but blanks is pasted";
    // When trimming leaves nothing, the untrimmed text is named instead.
    why = TypedNumberRefusal(pasted.empty() ? text : pasted, reason);
    return false;
}

void SayRefusedPaste(TCustomEdit* edit, const String& why)
{
    MessageBeep(0);
    EDITBALLOONTIP tip;
    tip.pszTitle = "Not a number";
    tip.pszText = why.c_str();
    tip.ttiIcon = TTI_WARNING;
    edit->Perform(EM_SHOWBALLOONTIP, 0, LPARAM(&tip));
}
