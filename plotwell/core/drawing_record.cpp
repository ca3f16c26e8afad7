/*
 * Passes each drawing call on to a target layer and, while a byte limit allows it, also keeps the
 * call in a compact form that replay can issue again on another layer. A recording method asks
 * keep for room, writes the kind and numbers with put_call, puts bulky arguments into side lists,
 * updates the totals with ended_call and then calls the target. Numbers are coded against the last
 * two values kept in the same place. The reader therefore has to start from the same state as the
 * writer and make the same changes in the same order. When the limit would be passed, drop empties
 * the record and drawing goes on without it.
 */
#include "plotwell/core/drawing_record.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

namespace plotwell {

namespace {

// How a number is kept: as the value last kept in its place, as the one before that, in four
// bytes (a float that holds it exactly; an int of 0 to 255 in one byte) or in eight (four).
enum number_code : unsigned { kLast = 0, kBefore = 1, kShort = 2, kLong = 3 };

// Doubles are compared through their bits: 0.0 and -0.0 then count as different, and a NaN equals
// another NaN of the same bits, which == on doubles would not give.
std::uint64_t bits_of(double v)
{
    std::uint64_t b;
    std::memcpy(&b, &v, sizeof b);
    return b;
}

double double_of(std::uint64_t b)
{
    double v;
    std::memcpy(&v, &b, sizeof v);
    return v;
}

// The code of `value` against the two last kept in its place, which it then becomes the last of.
template <class T>
unsigned code_against(T (&recent)[2], T value)
{
    // With recent at {5, 3}, a 5 gives kLast and changes nothing, a 3 gives kBefore and leaves {3,
    // 5}, and a 7 gives kShort and leaves {7, 5}.
    if (value == recent[0]) return kLast;
    if (value == recent[1]) {
        // The reader makes the same swap when it meets kBefore; without it on either side, every
        // later code for this place could be read against the wrong value.
        std::swap(recent[0], recent[1]);
        return kBefore;
    }
    recent[1] = recent[0];
    recent[0] = value;
    return kShort; // (or kLong: the caller tells)
}

// A double's code and bytes (at `out`, 0, 4 or 8 of them) against its place's last two.
unsigned put_double(std::uint64_t (&recent)[2], double v, std::uint8_t*& out)
{
    const std::uint64_t b = bits_of(v);
    // From here on b already is the last value of its place, whichever size is chosen below.
    const unsigned code = code_against(recent, b);
    if (code != kShort) return code;
    // 0.5 survives the way through float and takes four bytes; 0.1 comes back with other bits and
    // takes eight.
    const float f = static_cast<float>(v);
    // (compared as bits: a negative zero or a NaN is kept as it is)
    if (bits_of(static_cast<double>(f)) == b) {
        std::memcpy(out, &f, sizeof f);
        out += sizeof f;
        return kShort;
    }
    std::memcpy(out, &v, sizeof v);
    out += sizeof v;
    return kLong;
}

// A bar's far side `far` as its near side `near` and one of the last two widths (the codes of the
// last and the one before), else as a number, whose width then becomes the last where adding it
// makes the far side again. (A far side of no number is kept as it is: a sum of two NaNs is the
// one or the other, as the compiler orders the sum, so that the reader's sum may not be the
// writer's.)
unsigned put_far_side(std::uint64_t (&widths)[2], double near, double far, std::uint8_t*& out)
{
    // After a bar from 2 to 5 the last width is 3, so a bar from 5 to 8 gives 5 + 3 = 8 and needs
    // no bytes for its far side. The sums are compared by bits, so the reader's sum gives back
    // exactly the side that was drawn.
    const std::uint64_t b = bits_of(far);
    const bool number = !std::isnan(far);
    if (number && bits_of(near + double_of(widths[0])) == b) return kLast;
    if (number && bits_of(near + double_of(widths[1])) == b) {
        std::swap(widths[0], widths[1]);
        return kBefore;
    }
    // Both values are the complement of b and so differ from it. put_double can then return no
    // other code than kShort or kLong, which leaves kLast and kBefore free to mean widths here.
    std::uint64_t unused[2] = {~b, ~b};
    const unsigned code = put_double(unused, far, out);
    // The difference is rounded, so near + width may miss far by a bit. Such a width is not
    // remembered, and the reader leaves it out by the same test.
    const double width = far - near;
    if (number && bits_of(near + width) == b) {
        widths[1] = widths[0];
        widths[0] = bits_of(width);
    }
    return code;
}

// An int of 200 that is not among the last two takes one byte; 256 and -1 take four.
unsigned put_int(std::int32_t (&recent)[2], std::int32_t v, std::uint8_t*& out)
{
    const unsigned code = code_against(recent, v);
    if (code != kShort) return code;
    // The value has already become the last of its place in code_against; only the number of bytes
    // is still open here.
    if (v >= 0 && v <= 255) {
        *out++ = static_cast<std::uint8_t>(v);
        return kShort;
    }
    std::memcpy(out, &v, sizeof v);
    out += sizeof v;
    return kLong;
}

std::uint64_t hash_of(const float* values, std::size_t count)
{
    // The count goes into the starting value, so a list and a longer one that begins with it
    // normally get different hashes. Different lists can still share a hash, which is why
    // put_floats compares the values themselves before it shares.
    std::uint64_t h = 0x9E3779B97F4A7C15u ^ count;
    for (std::size_t i = 0; i < count; ++i) {
        std::uint32_t b;
        std::memcpy(&b, &values[i], sizeof b);
        h = (h ^ b) * 0x100000001B3u;
        // The multiplication carries differences towards the high bits; this step brings them back
        // down to the low ones.
        h ^= h >> 29;
    }
    return h;
}

// (lists shorter than this are kept as they are, however often they come)
constexpr std::size_t kSharedPoints = 32;

} // namespace

// Appends n bytes, split where a block ends. With blocks of 8 bytes, a size of 6 and n of 5, two
// bytes fill the first block and three open the next. A full block is not copied again as the
// stream grows, since the vector holds only pointers to the blocks.
void drawing_record::byte_blocks::put(const void* bytes, std::size_t n)
{
    const auto* from = static_cast<const std::uint8_t*>(bytes);
    while (n > 0) {
        const std::size_t at = size_ % kBlock;
        // A block is made when the first byte for it arrives, so a stream that ends exactly at a
        // block's end holds no empty block behind it.
        if (at == 0 && size_ / kBlock == blocks_.size()) blocks_.push_back(std::make_unique_for_overwrite<std::uint8_t[]>(kBlock));
        const std::size_t part = std::min(n, kBlock - at);
        std::memcpy(blocks_[size_ / kBlock].get() + at, from, part);
        from += part;
        size_ += part;
        n -= part;
    }
}

// Copies n bytes from position at, across block ends where needed. The range is not checked: at +
// n must not go past size_, which put_floats tests before it compares and the reader keeps to by
// reading what was written.
void drawing_record::byte_blocks::get(std::size_t at, void* bytes, std::size_t n) const
{
    auto* to = static_cast<std::uint8_t*>(bytes);
    while (n > 0) {
        const std::size_t in = at % kBlock;
        const std::size_t part = std::min(n, kBlock - in);
        std::memcpy(to, blocks_[at / kBlock].get() + in, part);
        to += part;
        at += part;
        n -= part;
    }
}

void drawing_record::byte_blocks::clear()
{
    // Swapping with an empty vector frees the blocks and the pointer array too; clear() on the
    // vector would keep the array's capacity.
    std::vector<std::unique_ptr<std::uint8_t[]>>().swap(blocks_);
    size_ = 0;
}

drawing_record::drawing_record(graphics_layer& target, std::size_t most_bytes, context_reader context)
    // (a gigabyte at the most)
    : target_(target), most_bytes_(std::min<std::size_t>(most_bytes, std::size_t(1) << 30)), context_(std::move(context))
{
}

// Gives up the whole record, since a replay with calls left out would draw something else. With
// complete_ false, keep refuses further calls, and with the stream empty, replay issues none.
void drawing_record::drop()
{
    complete_ = false;
    bytes_ = 0;
    side_bytes_ = 0;
    calls_ = 0;
    // (the room itself is given back: the drawing goes on without the record)
    stream_.clear();
    std::unordered_map<std::uint64_t, std::size_t>().swap(point_lists_);
    std::vector<std::string>().swap(texts_);
    std::vector<picture_placement>().swap(placements_);
    std::vector<colour_table>().swap(tables_);
    std::vector<rgb_picture>().swap(pictures_);
    std::vector<marker_shape_set>().swap(shapes_);
    std::vector<text_font>().swap(fonts_);
    std::vector<std::vector<double>>().swap(contexts_);
}

// The first context kept, or an empty list where there is none; the static value lets a reference
// be returned in both cases. The reference holds until another context is added or the record is
// dropped, as either may release the vector's memory.
const std::vector<double>& drawing_record::context() const
{
    static const std::vector<double> none;
    return contexts_.empty() ? none : contexts_.front();
}

// (a call's bytes at the most beyond those of its points, bars and side values: its kind, the
// codes of its numbers and four numbers of eight bytes)
constexpr std::size_t kCallBytes = 2 + 4 * 8;
// (a list of points kept in the stream, or a hash of it besides)
constexpr std::size_t kListBytes = 1 + 10 + 48;

// Makes sure that a call fits before any byte of it is written. most_bytes is the upper bound of
// what the call adds beyond kCallBytes. After true the caller must write the call and finish with
// ended_call; after false the record is gone and the call is just passed on. The context is
// written here, so it lies in the stream before the call that follows.
bool drawing_record::keep(std::size_t most_bytes)
{
    if (!complete_) return false;
    // (a context is kept as a call of its own before the first call made in it)
    bool new_context = false;
    if (context_) {
        // (read into the same values each time: a call costs no allocation)
        context_(context_now_);
        // The test for an empty list comes first because back() needs an element; it also makes
        // the first context be kept even when it has no values.
        new_context = contexts_.empty() || context_now_ != contexts_.back();
    }
    // One byte for the kind in the stream, the rest for the vector and its values in contexts_.
    const std::size_t context_bytes = new_context ? 1 + sizeof(std::vector<double>) + context_now_.size() * sizeof(double) : 0;
    // The bound is used, not the real size. With a limit of 1000 and 970 bytes kept, a move_to is
    // counted with 34 bytes, gives 1004 and drops the record, even if its numbers would have
    // needed no bytes.
    if (bytes_ + context_bytes + kCallBytes + most_bytes > most_bytes_) {
        drop();
        return false;
    }
    if (new_context) {
        const auto kind = static_cast<std::uint8_t>(op::context);
        stream_.put(&kind, 1);
        contexts_.push_back(context_now_);
        // The kind byte is left out because ended_call counts it through the stream's size.
        side_bytes_ += context_bytes - 1;
        ended_call();
    }
    return true;
}

// Works the total out anew from the stream, the side lists and 48 bytes for each entry of the hash
// table. side_bytes_ must therefore be raised before this is called, or the next keep decides on
// too small a total.
void drawing_record::ended_call()
{
    ++calls_;
    bytes_ = stream_.size() + side_bytes_ + point_lists_.size() * 48;
}

// A call: its kind, the codes of its numbers (two bits each, the ints first) where it has
// numbers, and the bytes of those that are not the last or the one before in their place.
void drawing_record::put_call(op kind, std::initializer_list<std::int32_t> ints, std::initializer_list<double> doubles)
{
    // Holds the kind, the codes and four numbers of eight bytes. The one byte of codes has room
    // for four codes as well, so a call may have at most four ints and doubles together.
    std::uint8_t bytes[kCallBytes];
    std::uint8_t* out = bytes + 2;
    unsigned codes = 0, shift = 0;
    // Values are compared within the same kind of call and the same argument place, where repeats
    // are likely: the y of a line_to is held against earlier y values of line_to, not against
    // those of move_to.
    const auto k = static_cast<std::size_t>(kind);
    std::size_t place = 0;
    for (const std::int32_t v : ints) {
        codes |= put_int(recent_.ints[k][place++], v, out) << shift;
        shift += 2;
    }
    // The doubles have their own array of recent values, so the place starts again at 0, while
    // shift runs on behind the codes of the ints.
    place = 0;
    for (const double v : doubles) {
        codes |= put_double(recent_.doubles[k][place++], v, out) << shift;
        shift += 2;
    }
    bytes[0] = static_cast<std::uint8_t>(kind);
    // If the last line_to went to (3, 4), then one to (3, 0.5), with 0.5 not among the last two y
    // values, has the codes 0 and 2. The byte is 0 | 2 << 2 = 8, and the call takes six bytes:
    // kind, codes and the float 0.5.
    bytes[1] = static_cast<std::uint8_t>(codes);
    // A call without numbers has no codes byte, so the reader must not ask for numbers of such a
    // kind: it would take the next call's kind for codes.
    if (shift == 0) {
        stream_.put(bytes, 1);
        return;
    }
    stream_.put(bytes, 2);
    stream_.put(bytes + 2, static_cast<std::size_t>(out - (bytes + 2)));
}

// Seven bits a byte, the lowest first, with the high bit set where more follow: 300 becomes 0xAC
// 0x02. Ten bytes are enough for 64 bits, and the loop runs at least once, so that 0 is written as
// one byte.
void drawing_record::put_varint(std::uint64_t v)
{
    std::uint8_t bytes[10];
    std::size_t n = 0;
    do {
        bytes[n++] = static_cast<std::uint8_t>((v & 0x7F) | (v > 0x7F ? 0x80 : 0));
        v >>= 7;
    } while (v > 0);
    stream_.put(bytes, n);
}

// A list of floats: 0 and the values, or (a list of 32 or more kept before) 1 and where the
// first was kept.
void drawing_record::put_floats(std::size_t count, const float* values)
{
    if (count >= kSharedPoints) {
        const std::uint64_t h = hash_of(values, count);
        const auto found = point_lists_.find(h);
        if (found != point_lists_.end()) {
            // (a list of the same hash may be shorter, and kept last: what lies past the stream's
            // end is not compared)
            const bool within = count * sizeof(float) <= stream_.size() - found->second;
            std::vector<float> kept(within ? count : 0);
            if (within) stream_.get(found->second, kept.data(), count * sizeof(float));
            if (within && std::memcmp(kept.data(), values, count * sizeof(float)) == 0) {
                // Only the position is written, not the length: the reader knows the count from
                // the call's own n. A list of 40 values takes 161 bytes the first time and a flag
                // with a short position after that.
                const std::uint8_t shared = 1;
                stream_.put(&shared, 1);
                put_varint(found->second);
                return;
            }
        } else {
            // The position is that of the first value, one past the flag byte written below, so it
            // must be taken before anything is put. Where the hash is known but the values differ,
            // the entry keeps its first position and the list is written out in full.
            point_lists_.emplace(h, stream_.size() + 1);
        }
    }
    const std::uint8_t own = 0;
    stream_.put(&own, 1);
    stream_.put(values, count * sizeof(float));
}

void drawing_record::put_points(int n, const float* xs, const float* ys)
{
    // Nothing is written for an empty list, not even the flag; the reader's floats returns early
    // for a count of 0 to match.
    if (n <= 0) return;
    put_floats(static_cast<std::size_t>(n), xs);
    put_floats(static_cast<std::size_t>(n), ys);
}

// Bars: their count, and for each the codes of its four sides (two bits each) and the bytes of
// those that are not one of the last two of that side (the near sides) or its near side and one
// of the last two widths (the far sides).
void drawing_record::put_bars(const std::vector<bar_rectangle>& bars)
{
    put_varint(bars.size());
    for (const bar_rectangle& bar : bars) {
        std::uint8_t bytes[1 + 4 * 8];
        std::uint8_t* out = bytes + 1;
        // The near sides stand first because each far side is coded from its near side: x2 from x1
        // and y2 from y1.
        const double sides[4] = {bar.x1, bar.y1, bar.x2, bar.y2};
        unsigned codes = 0;
        for (int s = 0; s < 2; ++s) codes |= put_double(recent_.bar_sides[s], sides[s], out) << (2 * s);
        // After the bar 0, 0, 1, 5, the bar 1, 0, 2, 7 needs no bytes for y1, which is the last
        // one, nor for x2, which is 1 plus the last width 1. The codes lie in the order x1, y1,
        // x2, y2 from the lowest bits up.
        for (int s = 2; s < 4; ++s) codes |= put_far_side(recent_.bar_widths[s - 2], sides[s - 2], sides[s], out) << (2 * s);
        bytes[0] = static_cast<std::uint8_t>(codes);
        stream_.put(bytes, static_cast<std::size_t>(out - bytes));
    }
}

void drawing_record::gr_open_workstation()
{
    // The comma keeps both steps under the one condition. The call to the target stands outside
    // it, so the drawing does not depend on whether the call was kept.
    if (keep(0)) put_call(op::open), ended_call();
    target_.gr_open_workstation();
}

void drawing_record::gr_close_workstation()
{
    if (keep(0)) put_call(op::close), ended_call();
    target_.gr_close_workstation();
}

void drawing_record::gr_abandon_workstation()
{
    if (keep(0)) put_call(op::abandon), ended_call();
    target_.gr_abandon_workstation();
}

void drawing_record::gr_set_viewport(double x1, double y1, double x2, double y2)
{
    if (keep(0)) put_call(op::viewport, {}, {x1, y1, x2, y2}), ended_call();
    target_.gr_set_viewport(x1, y1, x2, y2);
}

void drawing_record::gr_set_window(double x1, double y1, double x2, double y2)
{
    if (keep(0)) put_call(op::window, {}, {x1, y1, x2, y2}), ended_call();
    target_.gr_set_window(x1, y1, x2, y2);
}

void drawing_record::gr_clipping_off()
{
    if (keep(0)) put_call(op::clipping_off), ended_call();
    target_.gr_clipping_off();
}

void drawing_record::gr_move_to(double x, double y)
{
    if (keep(0)) put_call(op::move_to, {}, {x, y}), ended_call();
    target_.gr_move_to(x, y);
}

void drawing_record::gr_line_to(double x, double y)
{
    if (keep(0)) put_call(op::line_to, {}, {x, y}), ended_call();
    target_.gr_line_to(x, y);
}

void drawing_record::gr_polyline(int n, const float* xs, const float* ys)
{
    // A negative n counts as no points for the size, while n itself is kept and passed on as it
    // came.
    const std::size_t points = n > 0 ? static_cast<std::size_t>(n) : 0;
    // The bound for two lists written in full: 100 points give 800 bytes of values and 59 for each
    // list's flag, position and hash entry, 918 in all.
    if (keep(points * 2 * sizeof(float) + 2 * kListBytes)) {
        put_call(op::polyline, {n});
        put_points(n, xs, ys);
        ended_call();
    }
    target_.gr_polyline(n, xs, ys);
}

void drawing_record::gr_fill_area(int n, const float* xs, const float* ys)
{
    const std::size_t points = n > 0 ? static_cast<std::size_t>(n) : 0;
    if (keep(points * 2 * sizeof(float) + 2 * kListBytes)) {
        put_call(op::fill_area, {n});
        put_points(n, xs, ys);
        ended_call();
    }
    target_.gr_fill_area(n, xs, ys);
}

void drawing_record::gr_fill_area_of(int n, const std::function<void(int i, float& x, float& y)>& point)
{
    const std::size_t points = n > 0 ? static_cast<std::size_t>(n) : 0;
    if (!keep(points * 2 * sizeof(float) + 2 * kListBytes)) {
        // The function has not been called yet at this point, so the target can take the points
        // from it itself.
        target_.gr_fill_area_of(n, point);
        return;
    }
    // (the points are taken once, kept, and handed on from what was taken)
    std::vector<float> xs(points), ys(points);
    for (std::size_t i = 0; i < points; ++i) point(static_cast<int>(i), xs[i], ys[i]);
    put_call(op::fill_area_of, {n});
    put_points(n, xs.data(), ys.data());
    ended_call();
    // The function refers to the local vectors and holds no longer than this call; its index must
    // stay within 0 to n - 1.
    target_.gr_fill_area_of(n, [&xs, &ys](int i, float& x, float& y) {
        x = xs[static_cast<std::size_t>(i)];
        y = ys[static_cast<std::size_t>(i)];
    });
}

void drawing_record::gr_rectangle(double x1, double y1, double x2, double y2)
{
    if (keep(0)) put_call(op::rectangle, {}, {x1, y1, x2, y2}), ended_call();
    target_.gr_rectangle(x1, y1, x2, y2);
}

void drawing_record::gr_bars(const bar_sequence& bars, int colour, bool outline, double outline_width)
{
    // Ten bytes for the longest count, and for each bar a byte of codes and the bar at full size.
    if (!keep(10 + bars.size() * (1 + sizeof(bar_rectangle)))) {
        target_.gr_bars(bars, colour, outline, outline_width);
        return;
    }
    // (each bar is made once, kept, and handed on from what was made)
    std::vector<bar_rectangle> made;
    made.reserve(bars.size());
    for (const bar_rectangle& bar : bars) made.push_back(bar);
    // The outline flag is kept as an int of 0 or 1 and read back with a test against 0.
    put_call(op::bars, {colour, outline ? 1 : 0}, {outline_width});
    put_bars(made);
    ended_call();
    target_.gr_bars(bar_sequence(made), colour, outline, outline_width);
}

void drawing_record::gr_circle(double x, double y, double radius)
{
    if (keep(0)) put_call(op::circle, {}, {x, y, radius}), ended_call();
    target_.gr_circle(x, y, radius);
}

void drawing_record::gr_marker(double x, double y, int number, double size)
{
    if (keep(0)) put_call(op::marker, {number}, {x, y, size}), ended_call();
    target_.gr_marker(x, y, number, size);
}

void drawing_record::gr_markers(int n, const float* xs, const float* ys, int number, double size, double world_size)
{
    const std::size_t points = n > 0 ? static_cast<std::size_t>(n) : 0;
    if (keep(points * 2 * sizeof(float) + 2 * kListBytes)) {
        // The ints come before the doubles whatever their order in the method, and replay puts
        // them back into the order of the arguments.
        put_call(op::markers, {n, number}, {size, world_size});
        put_points(n, xs, ys);
        ended_call();
    }
    target_.gr_markers(n, xs, ys, number, size, world_size);
}

void drawing_record::gr_text(const std::string& text)
{
    const std::size_t more = text.size() + sizeof(std::string);
    if (keep(more)) {
        // The stream gets the kind alone; the string goes to texts_. Replay finds it by counting,
        // so each call of this kind must add exactly one entry.
        put_call(op::text);
        texts_.push_back(text);
        side_bytes_ += more;
        ended_call();
    }
    target_.gr_text(text);
}

double drawing_record::gr_text_width(const std::string& text)
{
    const std::size_t more = text.size() + sizeof(std::string);
    if (keep(more)) {
        // A measurement is kept as a call too and shares texts_ with gr_text and load_bitmap_file.
        // The width returned is the target's; the one found in a replay is not used.
        put_call(op::text_width);
        texts_.push_back(text);
        side_bytes_ += more;
        ended_call();
    }
    return target_.gr_text_width(text);
}

void drawing_record::gr_draw_picture(const picture_placement& picture)
{
    // The file name's characters are counted besides the structure, since the copy holds its own.
    const std::size_t more = sizeof(picture_placement) + picture.file.size();
    if (keep(more)) {
        put_call(op::picture);
        placements_.push_back(picture);
        side_bytes_ += more;
        ended_call();
    }
    target_.gr_draw_picture(picture);
}

void drawing_record::gr_set_colour(int index)
{
    if (keep(0)) put_call(op::colour, {index}), ended_call();
    target_.gr_set_colour(index);
}

void drawing_record::gr_define_colour(int index, double red, double green, double blue)
{
    if (keep(0)) put_call(op::define_colour, {index}, {red, green, blue}), ended_call();
    target_.gr_define_colour(index, red, green, blue);
}

void drawing_record::gr_set_colour_table(const colour_table& table)
{
    if (keep(sizeof(colour_table))) {
        put_call(op::colour_table);
        tables_.push_back(table);
        side_bytes_ += sizeof(colour_table);
        ended_call();
    }
    target_.gr_set_colour_table(table);
}

void drawing_record::gr_set_fill_pattern(int pattern)
{
    if (keep(0)) put_call(op::fill_pattern, {pattern}), ended_call();
    target_.gr_set_fill_pattern(pattern);
}

void drawing_record::gr_define_fill_picture(int index, const rgb_picture& picture)
{
    const std::size_t more = sizeof(rgb_picture) + picture.pixels.size();
    if (keep(more)) {
        put_call(op::fill_picture, {index});
        // pictures_ also takes the marker pictures, in the order of the calls, so replay uses one
        // counter for both kinds.
        pictures_.push_back(picture);
        side_bytes_ += more;
        ended_call();
    }
    target_.gr_define_fill_picture(index, picture);
}

void drawing_record::gr_set_line_type(int type)
{
    if (keep(0)) put_call(op::line_type, {type}), ended_call();
    target_.gr_set_line_type(type);
}

void drawing_record::gr_set_line_width(double width)
{
    if (keep(0)) put_call(op::line_width, {}, {width}), ended_call();
    target_.gr_set_line_width(width);
}

void drawing_record::gr_set_fill_style(int style)
{
    if (keep(0)) put_call(op::fill_style, {style}), ended_call();
    target_.gr_set_fill_style(style);
}

void drawing_record::gr_set_marker_world_size(double size)
{
    if (keep(0)) put_call(op::marker_world_size, {}, {size}), ended_call();
    target_.gr_set_marker_world_size(size);
}

void drawing_record::gr_set_marker_scale(double factor)
{
    if (keep(0)) put_call(op::marker_scale, {}, {factor}), ended_call();
    target_.gr_set_marker_scale(factor);
}

void drawing_record::gr_set_text_angle(double angle)
{
    if (keep(0)) put_call(op::text_angle, {}, {angle}), ended_call();
    target_.gr_set_text_angle(angle);
}

void drawing_record::gr_set_char_height(double height)
{
    if (keep(0)) put_call(op::char_height, {}, {height}), ended_call();
    target_.gr_set_char_height(height);
}

void drawing_record::gr_set_font(const text_font& font)
{
    if (keep(sizeof(text_font))) {
        put_call(op::font);
        fonts_.push_back(font);
        side_bytes_ += sizeof(text_font);
        ended_call();
    }
    target_.gr_set_font(font);
}

void drawing_record::gr_set_escape_char(char c)
{
    // Going through unsigned char gives 0 to 255 even where char is signed: the byte 0xE9 is kept
    // as 233 in one byte and not as -23 in four. Replay casts it back to char.
    if (keep(0)) put_call(op::escape_char, {static_cast<unsigned char>(c)}), ended_call();
    target_.gr_set_escape_char(c);
}

std::vector<std::uint8_t> drawing_record::load_bitmap_file(const std::string& name, int& width, int& height)
{
    const std::size_t more = name.size() + sizeof(std::string);
    if (keep(more)) {
        // The name is kept, not the pixels: a replay has the other layer load the file again, so
        // the file must still be there then.
        put_call(op::load_bitmap);
        texts_.push_back(name);
        side_bytes_ += more;
        ended_call();
    }
    return target_.load_bitmap_file(name, width, height);
}

void drawing_record::gr_define_marker_shape(int index, const marker_shape_set& shapes)
{
    std::size_t size = sizeof(marker_shape_set);
    // Each polygon is counted with its structure and its coordinates, as the copy in shapes_ holds
    // them all.
    for (const marker_polygon& p : shapes) size += sizeof(marker_polygon) + (p.xs.size() + p.ys.size()) * sizeof(float);
    if (keep(size)) {
        put_call(op::marker_shape, {index});
        shapes_.push_back(shapes);
        side_bytes_ += size;
        ended_call();
    }
    target_.gr_define_marker_shape(index, shapes);
}

void drawing_record::gr_define_marker_picture(int index, const marker_picture& picture)
{
    const std::size_t more = sizeof(rgb_picture) + picture.pixels.size();
    if (keep(more)) {
        put_call(op::marker_picture, {index});
        pictures_.push_back(picture);
        side_bytes_ += more;
        ended_call();
    }
    target_.gr_define_marker_picture(index, picture);
}

// Reads the calls back from the stream, each number through the same steps that kept it.
class drawing_record::call_reader {
public:
    // Reads in place, so the record must not change or go away while a reader is in use. recent_
    // starts in its default state, which has to be the state the record's own values had before
    // the first call was kept.
    explicit call_reader(const byte_blocks& stream) : stream_(stream) {}
    bool more() const { return at_ < stream_.size(); }
    op kind()
    {
        const op k = static_cast<op>(byte());
        // Remembered for numbers, which picks the recent values by the kind of call.
        kind_ = static_cast<std::size_t>(k);
        return k;
    }
    // The numbers of the call (as many ints and doubles as it was kept with, the ints first).
    void numbers(std::int32_t* ints, std::size_t int_count, double* doubles, std::size_t double_count)
    {
        // The counts must be those given to put_call for this kind: a wrong one shifts the
        // position and garbles everything after it.
        unsigned codes = byte();
        for (std::size_t p = 0; p < int_count; ++p, codes >>= 2) ints[p] = int_of(recent_.ints[kind_][p], codes & 3);
        for (std::size_t p = 0; p < double_count; ++p, codes >>= 2)
            doubles[p] = double_of_code(recent_.doubles[kind_][p], codes & 3);
    }
    void floats(std::size_t count, std::vector<float>& values)
    {
        values.resize(count);
        if (count == 0) return;
        const bool shared = byte() != 0;
        // For a shared list, varint has already moved at_ past the position, and the values are
        // read from further back; otherwise they start right after the flag.
        const std::size_t from = shared ? static_cast<std::size_t>(varint()) : at_;
        stream_.get(from, values.data(), count * sizeof(float));
        // A shared list's values lie in an earlier call, so at_ stays where the next call or list
        // begins.
        if (!shared) at_ += count * sizeof(float);
    }
    void bars(std::vector<bar_rectangle>& bars)
    {
        bars.resize(static_cast<std::size_t>(varint()));
        for (bar_rectangle& bar : bars) {
            unsigned codes = byte();
            double sides[4];
            // The near sides have to be decoded before the far ones, which add a width to them.
            for (int s = 0; s < 2; ++s, codes >>= 2) sides[s] = double_of_code(recent_.bar_sides[s], codes & 3);
            for (int s = 2; s < 4; ++s, codes >>= 2) sides[s] = far_side(recent_.bar_widths[s - 2], sides[s - 2], codes & 3);
            bar = bar_rectangle{sides[0], sides[1], sides[2], sides[3]};
        }
    }

private:
    std::uint8_t byte()
    {
        std::uint8_t b;
        stream_.get(at_++, &b, 1);
        return b;
    }
    std::uint64_t varint()
    {
        std::uint64_t v = 0;
        // The reverse of put_varint: 0xAC 0x02 gives 0x2C | 2 << 7 = 300. It stops at the first
        // byte without the high bit.
        for (int shift = 0;; shift += 7) {
            const std::uint8_t b = byte();
            v |= static_cast<std::uint64_t>(b & 0x7F) << shift;
            if (!(b & 0x80)) return v;
        }
    }
    template <class T>
    T raw()
    {
        T v;
        stream_.get(at_, &v, sizeof v);
        at_ += sizeof v;
        return v;
    }
    static void became_last(std::uint64_t (&recent)[2], std::uint64_t b)
    {
        // The same shift as in code_against: the last becomes the one before, and the oldest value
        // falls out.
        recent[1] = recent[0];
        recent[0] = b;
    }
    double double_of_code(std::uint64_t (&recent)[2], unsigned code)
    {
        if (code == kLast) return double_of(recent[0]);
        if (code == kBefore) {
            std::swap(recent[0], recent[1]);
            return double_of(recent[0]);
        }
        // A float widens to double without loss, and the writer chose four bytes only where that
        // gives the same bits, so the original value is restored.
        const double v = code == kShort ? static_cast<double>(raw<float>()) : raw<double>();
        became_last(recent, bits_of(v));
        return v;
    }
    double far_side(std::uint64_t (&widths)[2], double near, unsigned code)
    {
        // After the swap the wanted width is in widths[0] for both codes, so that one sum serves
        // both.
        if (code == kBefore) std::swap(widths[0], widths[1]);
        if (code == kLast || code == kBefore) return near + double_of(widths[0]);
        const double far = code == kShort ? static_cast<double>(raw<float>()) : raw<double>();
        const double width = far - near;
        // Must remain the same test as in put_far_side. If one side remembered a width and the
        // other did not, later bars would be built from different widths.
        if (!std::isnan(far) && bits_of(near + width) == bits_of(far)) became_last(widths, bits_of(width));
        return far;
    }
    std::int32_t int_of(std::int32_t (&recent)[2], unsigned code)
    {
        if (code == kLast) return recent[0];
        if (code == kBefore) {
            std::swap(recent[0], recent[1]);
            return recent[0];
        }
        // The one-byte form is read as unsigned, 0 to 255, which matches the range put_int sends
        // there.
        const std::int32_t v = code == kShort ? static_cast<std::int32_t>(byte()) : raw<std::int32_t>();
        recent[1] = recent[0];
        recent[0] = v;
        return v;
    }

    const byte_blocks& stream_;
    std::size_t at_ = 0, kind_ = 0;
    recent_numbers recent_;
};

// Walks the stream once and issues each kept call on `layer` in the order it was made. The record
// is not changed, so it can be replayed repeatedly, each time with a new reader and counters from
// 0. `layer` must not be this record itself, as its calls would lengthen the stream being read.
void drawing_record::replay(graphics_layer& layer, const context_writer& write_context) const
{
    call_reader in(stream_);
    // One counter for each side list. Entries carry no index in the stream, so a kind that uses a
    // list must advance its counter by one at every call.
    std::size_t next_text = 0, next_placement = 0, next_table = 0, next_picture = 0, next_shape = 0, next_font = 0,
                next_context = 0;
    std::vector<float> xs, ys;
    std::vector<bar_rectangle> bars;
    // Room for the most numbers a kind has: two ints (bars and markers) and four doubles
    // (viewport, window and rectangle).
    std::int32_t i[2] = {0, 0};
    double v[4] = {0, 0, 0, 0};
    // (a call's points, and where it has none, a place that holds none)
    static const float no_points[1] = {0};
    // Reads the x list and then the y list, as put_points wrote them; an n of 0 or less reads
    // nothing and leaves both empty.
    const auto points = [&](int n) {
        const std::size_t count = n > 0 ? static_cast<std::size_t>(n) : 0;
        in.floats(count, xs);
        in.floats(count, ys);
    };
    // Asked for after each read, since resizing the vectors for a longer list may move their
    // values.
    const auto xs_of = [&] { return xs.empty() ? no_points : xs.data(); };
    const auto ys_of = [&] { return ys.empty() ? no_points : ys.data(); };
    while (in.more()) {
        switch (in.kind()) {
        case op::open: layer.gr_open_workstation(); break;
        case op::close: layer.gr_close_workstation(); break;
        case op::abandon: layer.gr_abandon_workstation(); break;
        case op::viewport:
            in.numbers(i, 0, v, 4);
            layer.gr_set_viewport(v[0], v[1], v[2], v[3]);
            break;
        case op::window:
            in.numbers(i, 0, v, 4);
            layer.gr_set_window(v[0], v[1], v[2], v[3]);
            break;
        case op::clipping_off: layer.gr_clipping_off(); break;
        case op::move_to:
            in.numbers(i, 0, v, 2);
            layer.gr_move_to(v[0], v[1]);
            break;
        case op::line_to:
            in.numbers(i, 0, v, 2);
            layer.gr_line_to(v[0], v[1]);
            break;
        case op::polyline:
            in.numbers(i, 1, v, 0);
            // The points can be read only after numbers has given n, which is also the order in
            // the stream.
            points(i[0]);
            layer.gr_polyline(i[0], xs_of(), ys_of());
            break;
        case op::fill_area:
            in.numbers(i, 1, v, 0);
            points(i[0]);
            layer.gr_fill_area(i[0], xs_of(), ys_of());
            break;
        case op::fill_area_of: {
            in.numbers(i, 1, v, 0);
            points(i[0]);
            const float* px = xs_of();
            const float* py = ys_of();
            layer.gr_fill_area_of(i[0], [px, py](int k, float& x, float& y) {
                x = px[k];
                y = py[k];
            });
            break;
        }
        case op::rectangle:
            in.numbers(i, 0, v, 4);
            layer.gr_rectangle(v[0], v[1], v[2], v[3]);
            break;
        case op::bars:
            in.numbers(i, 2, v, 1);
            in.bars(bars);
            layer.gr_bars(bar_sequence(bars), i[0], i[1] != 0, v[0]);
            break;
        case op::circle:
            in.numbers(i, 0, v, 3);
            layer.gr_circle(v[0], v[1], v[2]);
            break;
        case op::marker:
            in.numbers(i, 1, v, 3);
            layer.gr_marker(v[0], v[1], i[0], v[2]);
            break;
        case op::markers:
            in.numbers(i, 2, v, 2);
            points(i[0]);
            layer.gr_markers(i[0], xs_of(), ys_of(), i[1], v[0], v[1]);
            break;
        case op::text: layer.gr_text(texts_[next_text++]); break;
        // The width is not needed here, but the counter must move on, or the next text would be
        // the wrong one.
        case op::text_width: layer.gr_text_width(texts_[next_text++]); break;
        case op::picture: layer.gr_draw_picture(placements_[next_placement++]); break;
        case op::colour:
            in.numbers(i, 1, v, 0);
            layer.gr_set_colour(i[0]);
            break;
        case op::define_colour:
            in.numbers(i, 1, v, 3);
            layer.gr_define_colour(i[0], v[0], v[1], v[2]);
            break;
        case op::colour_table: layer.gr_set_colour_table(tables_[next_table++]); break;
        case op::fill_pattern:
            in.numbers(i, 1, v, 0);
            layer.gr_set_fill_pattern(i[0]);
            break;
        case op::fill_picture:
            in.numbers(i, 1, v, 0);
            layer.gr_define_fill_picture(i[0], pictures_[next_picture++]);
            break;
        case op::line_type:
            in.numbers(i, 1, v, 0);
            layer.gr_set_line_type(i[0]);
            break;
        case op::line_width:
            in.numbers(i, 0, v, 1);
            layer.gr_set_line_width(v[0]);
            break;
        case op::fill_style:
            in.numbers(i, 1, v, 0);
            layer.gr_set_fill_style(i[0]);
            break;
        case op::marker_world_size:
            in.numbers(i, 0, v, 1);
            layer.gr_set_marker_world_size(v[0]);
            break;
        case op::marker_scale:
            in.numbers(i, 0, v, 1);
            layer.gr_set_marker_scale(v[0]);
            break;
        case op::text_angle:
            in.numbers(i, 0, v, 1);
            layer.gr_set_text_angle(v[0]);
            break;
        case op::char_height:
            in.numbers(i, 0, v, 1);
            layer.gr_set_char_height(v[0]);
            break;
        case op::font: layer.gr_set_font(fonts_[next_font++]); break;
        case op::escape_char:
            in.numbers(i, 1, v, 0);
            layer.gr_set_escape_char(static_cast<char>(i[0]));
            break;
        case op::load_bitmap: {
            int width = 0, height = 0;
            // The result and the sizes are dropped; the call is repeated for its effect on the
            // layer and to keep the texts in step.
            layer.load_bitmap_file(texts_[next_text++], width, height);
            break;
        }
        case op::marker_shape:
            in.numbers(i, 1, v, 0);
            layer.gr_define_marker_shape(i[0], shapes_[next_shape++]);
            break;
        case op::marker_picture:
            in.numbers(i, 1, v, 0);
            layer.gr_define_marker_picture(i[0], pictures_[next_picture++]);
            break;
        case op::context:
            // Without a writer the context is passed over, but it is still counted, so the
            // numbering holds.
            if (write_context) write_context(contexts_[next_context]);
            ++next_context;
            break;
        // Names no call: none of the recording methods writes it.
        case op::count_: return;
        }
    }
}

} // namespace plotwell
