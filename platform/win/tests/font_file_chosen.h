// The font file a face is drawn from, as the failure messages of the text tests name it: the file
// the font configuration chooses for the face's stand-in (a standard face is drawn in the face of
// its widths), weight and slant.
#pragma once

#include "platform/win/WinStandardFonts.h"

#include <fontconfig/fontconfig.h>

#include <string>

inline std::string FontFileChosen(const std::string& face, bool bold = false, bool italic = false)
{
    const StandardFace* standard = StandardFaceNamed(face.c_str());
    const std::string family = standard && standard->metric ? standard->metric : face;
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
    FcPatternAddInteger(pattern, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    FcPatternAddInteger(pattern, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    FcChar8* file = nullptr;
    std::string chosen = "(no file)";
    if (match && FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch)
        chosen = reinterpret_cast<const char*>(file);
    if (match)
        FcPatternDestroy(match);
    FcPatternDestroy(pattern);
    return chosen;
}
