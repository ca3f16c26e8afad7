/*
 * Writes one picture as a TIFF through libtiff, which is opened at run time and reached only
 * through a table of function pointers. A write checks its arguments, gets the table, opens a TIFF
 * whose input and output go through callbacks onto an image stream, sets the tags, and then passes
 * the rows one by one. Once the TIFF is open, errors and cancellation leave the row loop but still
 * pass through flush and close. The table is built once per process and shared by all calls.
 */
#include "plotwell/app/imagelib/img_tiff.h"

#include <tiffio.h>

#include <dlfcn.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// libtiff and the half-dozen libraries it brings are loaded when the first TIFF is written, not
// at every start of the programs that link the image library and write other formats.
struct tiff_library {
    // decltype takes each signature from tiffio.h without evaluating the expression, so the
    // program gains no link-time reference to libtiff.
    decltype(&TIFFClientOpen) client_open = nullptr;
    decltype(&TIFFSetField) set_field = nullptr;
    decltype(&TIFFDefaultStripSize) default_strip_size = nullptr;
    decltype(&TIFFWriteScanline) write_scanline = nullptr;
    decltype(&TIFFFlush) flush = nullptr;
    decltype(&TIFFClose) close = nullptr;
    decltype(&TIFFGetVersion) get_version = nullptr;
    // True only when every pointer above was found; callers test this one flag before using any of
    // them.
    bool loaded = false;
};

// F is deduced from the member passed in, so the untyped address gets that member's signature. A
// false result ends the && chain in tiff_functions.
template <typename F> bool resolve(void* handle, const char* name, F& function)
{
    function = reinterpret_cast<F>(dlsym(handle, name));
    return function != nullptr;
}

const tiff_library& tiff_functions()
{
    // A local static is initialised once, even with several threads calling. A failed load is
    // remembered as well and not tried again. The handle is never closed, so the pointers stay
    // valid until the process ends.
    static const tiff_library library = [] {
        tiff_library l;
        void* handle = nullptr;
        // The first name that opens is used; if it lacks one of the functions, the later names are
        // not tried.
        for (const char* name : {"libtiff.so.6", "libtiff.so.5", "libtiff.so"})
            if ((handle = dlopen(name, RTLD_NOW | RTLD_LOCAL)))
                break;
        l.loaded = handle && resolve(handle, "TIFFClientOpen", l.client_open) &&
                   resolve(handle, "TIFFSetField", l.set_field) &&
                   resolve(handle, "TIFFDefaultStripSize", l.default_strip_size) &&
                   resolve(handle, "TIFFWriteScanline", l.write_scanline) &&
                   resolve(handle, "TIFFFlush", l.flush) && resolve(handle, "TIFFClose", l.close) &&
                   resolve(handle, "TIFFGetVersion", l.get_version);
        return l;
    }();
    return library;
}

// In these callbacks the handle is the address of the img_stream that img_write_tiff passed to
// client_open.
tsize_t client_read(thandle_t handle, tdata_t buffer, tsize_t size)
{
    return tsize_t(static_cast<img_stream*>(handle)->read(buffer, size));
}

tsize_t client_write(thandle_t handle, tdata_t buffer, tsize_t size)
{
    // All or nothing: a partial write is reported as 0, which differs from the size asked for, and
    // libtiff takes that as a failure.
    return static_cast<img_stream*>(handle)->write_n(buffer, size) ? size : 0;
}

// Failure is reported as -1, the value libtiff tests for.
toff_t client_seek(thandle_t handle, toff_t offset, int whence)
{
    auto* stream = static_cast<img_stream*>(handle);
    const int origin = whence == 1 ? SEEK_CUR : (whence == 2 ? SEEK_END : SEEK_SET);
    if (!stream->seek(std::int64_t(offset), origin))
        return toff_t(-1);
    // libtiff expects the new absolute position, whatever origin the offset was counted from.
    return toff_t(stream->tell());
}

// Leaves the stream alone: it belongs to img_write_tiff, not to libtiff.
int client_close(thandle_t)
{
    return 1;
}

toff_t client_size(thandle_t handle)
{
    return toff_t(static_cast<img_stream*>(handle)->size());
}

int client_map(thandle_t, tdata_t*, toff_t*)
{
    // Zero says that the file can't be memory-mapped, so libtiff keeps to the read and seek
    // callbacks.
    return 0;
}

void client_unmap(thandle_t, tdata_t, toff_t) {}

} // namespace

// Calling this loads libtiff if that has not been done yet; without it, the text still comes back
// with a substitute for the version.
std::string img_tiff_software_text()
{
    // libtiff's version text runs over several lines; its first line names the version.
    std::string version = tiff_functions().loaded ? tiff_functions().get_version() : "no TIFF library";
    const std::size_t end = version.find('\n');
    if (end != std::string::npos)
        version.resize(end);
    char text[256];
    // snprintf cuts an overlong text to 255 characters and still terminates it.
    std::snprintf(text, sizeof text, "Pixtrel (%s), using %s", "PX 2.2.0.6", version.c_str());
    return text;
}

std::int64_t img_write_tiff(img_output handle, const std::uint8_t* pixels, std::uint32_t width,
                            std::uint32_t height, int depth, const std::uint8_t* palette,
                            int compression, const std::uint32_t* resolution)
{
    return img_writer_entry(handle, [&](img_thread_state* state, img_stream& s,
                                        std::int32_t& status) -> std::int64_t {
        if (!pixels || width == 0 || height == 0 ||
            !(depth == 24 || depth == 32 || (depth == 8 && palette))) {
            status = IMG_ERR_ARGUMENT;
            return 0;
        }
        const tiff_library& lib = tiff_functions();
        // Must come before any call through `lib`, whose pointers may be null when loading failed.
        if (!lib.loaded) {
            status = IMG_ERR_TIFF_OPEN;
            return 0;
        }
        // libtiff keeps this object's address until close, so it has to live for the whole write.
        img_stream stream = s;
        // The name only labels libtiff's messages; the data goes through the callbacks.
        TIFF* tiff = lib.client_open(s.has_file_name() ? s.file_name() : "memory", "w",
                                    thandle_t(&stream), client_read, client_write, client_seek,
                                    client_close, client_size, client_map, client_unmap);
        if (!tiff) {
            status = IMG_ERR_TIFF_OPEN;
            return 0;
        }
        std::vector<std::uint16_t> red, green, blue;
        if (depth == 8) {
            lib.set_field(tiff, TIFFTAG_SAMPLESPERPIXEL, 1);
            // Must be set before the colour map: libtiff works out the length of the three arrays
            // from it, 2 to the power 8 = 256 entries each.
            lib.set_field(tiff, TIFFTAG_BITSPERSAMPLE, 8);
            lib.set_field(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
            lib.set_field(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_PALETTE);
            // Code 7 is JPEG, which is lossy: an index that came back slightly changed would point
            // to an unrelated colour. Code 1 stores the rows uncompressed.
            lib.set_field(tiff, TIFFTAG_COMPRESSION, compression == 7 ? 1 : compression);
            red.resize(256);
            green.resize(256);
            blue.resize(256);
            for (int i = 0; i < 256; ++i) {
                // Stretches 0..255 to the 0..65535 that TIFF colour maps use, rounding to nearest:
                // 128 becomes 32896 and 255 becomes 65535. The palette has blue first, so red is
                // byte 2.
                red[i] = std::uint16_t(palette[4 * i + 2] / 255.0 * 65535 + 0.5);
                green[i] = std::uint16_t(palette[4 * i + 1] / 255.0 * 65535 + 0.5);
                blue[i] = std::uint16_t(palette[4 * i] / 255.0 * 65535 + 0.5);
            }
            lib.set_field(tiff, TIFFTAG_COLORMAP, red.data(), green.data(), blue.data());
        } else {
            lib.set_field(tiff, TIFFTAG_SAMPLESPERPIXEL, depth == 24 ? 3 : 4);
            if (depth == 32) {
                // Declares the fourth sample as alpha already multiplied into the colours. The row
                // loop copies samples unchanged, so the caller's pixels are taken to be in that
                // form.
                const std::uint16_t extra[1] = {EXTRASAMPLE_ASSOCALPHA};
                lib.set_field(tiff, TIFFTAG_EXTRASAMPLES, 1, extra);
            }
            lib.set_field(tiff, TIFFTAG_BITSPERSAMPLE, 8);
            lib.set_field(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
            lib.set_field(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
            lib.set_field(tiff, TIFFTAG_COMPRESSION, compression);
        }
        lib.set_field(tiff, TIFFTAG_IMAGEWIDTH, width);
        lib.set_field(tiff, TIFFTAG_IMAGELENGTH, height);
        lib.set_field(tiff, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT);
        // Without a resolution, unit 1 means no absolute unit, and 1 by 1 then only says that the
        // pixels are square.
        lib.set_field(tiff, TIFFTAG_RESOLUTIONUNIT, resolution ? resolution[2] : 1);
        // set_field is variadic and converts nothing: libtiff fetches a floating-point argument
        // for this tag, so passing the integer without the cast would be misread.
        lib.set_field(tiff, TIFFTAG_XRESOLUTION, float(resolution ? resolution[0] : 1));
        lib.set_field(tiff, TIFFTAG_YRESOLUTION, float(resolution ? resolution[1] : 1));
        const std::string software = img_tiff_software_text();
        lib.set_field(tiff, TIFFTAG_SOFTWARE, software.c_str());
        // Comes after the width, sample and compression tags because libtiff derives the default
        // strip height from the size of a row.
        lib.set_field(tiff, TIFFTAG_ROWSPERSTRIP, lib.default_strip_size(tiff, 0));
        // Rows are packed without padding: a 24-bit row 5 pixels wide takes 15 bytes.
        const std::size_t stride = std::size_t(width) * (depth / 8);
        std::vector<std::uint8_t> row(stride);
        for (std::uint32_t r = 0; r < height; ++r) {
            // libtiff may encode in place; it gets a copy of the caller's row.
            std::copy_n(pixels + r * stride, stride, row.begin());
            if (lib.write_scanline(tiff, row.data(), r, 0) < 0) {
                status = IMG_ERR_WRITE;
                break;
            }
            if (!img_progress(state, r, height)) {
                // Leaves only the loop, so the TIFF is still flushed and closed; the flush check
                // below keeps a status that is already set.
                status = IMG_ERR_CANCELLED;
                break;
            }
        }
        // The strips and the directory reach the output only when flushed; a failure there is
        // a failed write too.
        if (!lib.flush(tiff) && !status)
            status = IMG_ERR_WRITE;
        // Frees libtiff's state and may still write, so the size is asked for afterwards.
        lib.close(tiff);
        return s.size();
    });
}
