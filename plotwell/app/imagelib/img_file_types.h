#pragma once
// The picture file types: the codes the type detection names and the exports write. The one list
// of them (the export's codes are these).
#include <cstdint>

enum img_file_type : std::int32_t {
    IMG_TYPE_UNKNOWN = 0,
    IMG_TYPE_BMP = 1,
    IMG_TYPE_GIF = 2,
    IMG_TYPE_JPEG = 3,
    IMG_TYPE_PNG = 4,
    IMG_TYPE_PCX = 5,
    IMG_TYPE_TIFF = 6,
    IMG_TYPE_WMF = 7,
    IMG_TYPE_EMF = 8,
    IMG_TYPE_PAX = 9,
    IMG_TYPE_PSD = 10,
    IMG_TYPE_TLA = 11,
    IMG_TYPE_TLAU = 12,
    IMG_TYPE_WBMP = 13,
    IMG_TYPE_TGA = 14,
};
