#pragma once
// The faces the system's font names stand for (WinLook.h), in one table: the toolkit's
// substitutions (SubstituteStandardFonts) and the texts measured from the font files
// (WinFontFile.h) both take their faces from it, so both draw a name in the same face.
#include <strings.h>

struct StandardFace {
    const char* name;     // as the programs name it
    const char* metric;   // the face of the same widths drawn in its place, or none
    const char* fallback; // the DejaVu face of its kind, where the metric face is not installed
};

inline constexpr StandardFace kStandardFaces[] = {
    {"Arial", "Liberation Sans", "DejaVu Sans"},
    {"Helvetica", "Liberation Sans", "DejaVu Sans"},
    {"Times New Roman", "Liberation Serif", "DejaVu Serif"},
    {"Times", "Liberation Serif", "DejaVu Serif"},
    {"Courier New", "Liberation Mono", "DejaVu Sans Mono"},
    {"Courier", "Liberation Mono", "DejaVu Sans Mono"},
    {"Tahoma", nullptr, "DejaVu Sans"},
    {"MS Sans Serif", nullptr, "DejaVu Sans"},
    {"Verdana", nullptr, "DejaVu Sans"},
    {"Segoe UI", nullptr, "DejaVu Sans"},
};

// The entry of a name (in any case), or none where the name stands for no other face.
inline const StandardFace* StandardFaceNamed(const char* name)
{
    for (const StandardFace& face : kStandardFaces)
        if (strcasecmp(face.name, name) == 0)
            return &face;
    return nullptr;
}
