#include "platform/win/WinGdi.h"

#include "platform/rtl/CheckedNumbers.h"
#include "platform/rtl/PlainPaths.h"
#include "platform/win/WinEmfRecords.h"
#include "platform/win/WinFontFile.h"
#include "platform/win/WinGdiShared.h"
#include "platform/win/WinGdiText.h"
#include "platform/win/WinMetaSink.h"

#include "platform/rtl/SysUtils.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QHash>
#include <QSet>
#include <QGlyphRun>
#include <QRawFont>
#include <QStaticText>
#include <QTextBoundaryFinder>
#include <QTextLayout>
#include <fcntl.h>
#include <fontconfig/fontconfig.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <atomic>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <deque>
#include <limits>
#include <map>
#include <optional>
#include <unordered_map>

// ---------------------------------------------------------------- fonts

namespace {

QFont BuildQtFont(const LOGFONT& font);

bool SameFontDescription(const LOGFONT& a, const LOGFONT& b)
{
    return a.lfHeight == b.lfHeight && a.lfWidth == b.lfWidth && a.lfEscapement == b.lfEscapement &&
           a.lfOrientation == b.lfOrientation && a.lfWeight == b.lfWeight && a.lfItalic == b.lfItalic &&
           a.lfUnderline == b.lfUnderline && a.lfStrikeOut == b.lfStrikeOut && a.lfCharSet == b.lfCharSet &&
           a.lfQuality == b.lfQuality && a.lfPitchAndFamily == b.lfPitchAndFamily &&
           std::strncmp(a.lfFaceName, b.lfFaceName, LF_FACESIZE) == 0;
}

// The glyphs of a face that its shaping rules may act on: those at which a lookup of its
// substitution or positioning tables may start (each lookup's first coverage; where its rules need
// a glyph after the first, only before such a glyph), in any feature the shaping may apply (all
// but those it applies only where asked for, kerning among them: these fonts turn it off), and
// those its definitions class as marks (their advances are taken away).
// Where no glyph of a text is one of them, the text's layout is each character's glyph at that
// glyph's advance, one after the other. A table read in part (of a kind or form not known here,
// or cut short) makes every glyph ruled, and so does a face shaped by other tables.
class FaceRules {
public:
    explicit FaceRules(const QRawFont& face)
    {
        for (const char* other : {"morx", "mort", "kerx", "trak"})
            if (!face.fontTable(other).isEmpty())
                all_ = true;
        if (!all_) {
            Read(face.fontTable("GSUB"), true);
            Read(face.fontTable("GPOS"), false);
            ReadMarks(face.fontTable("GDEF"));
        }
    }
    FaceRules(const QByteArray& gsub, const QByteArray& gpos, const QByteArray& gdef)
    {
        Read(gsub, true);
        Read(gpos, false);
        ReadMarks(gdef);
    }
    bool Ruled(quint32 glyph) const { return all_ || glyph >= kGlyphs || ruled_[glyph]; }
    // Whether a rule may act on a glyph followed by another.
    bool RuledBefore(quint32 glyph, quint32 next) const
    {
        if (glyph < kGlyphs && !leads_[glyph])
            return false;
        const auto at = next_.find(glyph);
        return at != next_.end() && std::binary_search(at->second.begin(), at->second.end(), next);
    }

private:
    static constexpr quint32 kGlyphs = 65536;
    // Big-endian numbers of a table at a place; past its end: 0, and the table is not read whole.
    struct Table {
        const QByteArray& bytes;
        bool& broken;
        quint32 U16(qint64 at) const
        {
            if (at < 0 || at + 2 > bytes.size()) {
                broken = true;
                return 0;
            }
            return quint32(uchar(bytes[qsizetype(at)])) << 8 | uchar(bytes[qsizetype(at) + 1]);
        }
        quint32 U32(qint64 at) const { return U16(at) << 16 | U16(at + 2); }
    };
    void Mark(quint32 from, quint32 to)
    {
        for (quint32 g = from; g <= to && g < kGlyphs; ++g)
            ruled_[g] = true;
    }
    // The glyphs of a coverage table (in the order of its indexes).
    std::vector<quint32> Coverage(const Table& t, qint64 at)
    {
        std::vector<quint32> glyphs;
        const quint32 format = t.U16(at), count = t.U16(at + 2);
        if (format == 1) {
            for (quint32 i = 0; i < count && !t.broken; ++i)
                glyphs.push_back(t.U16(at + 4 + 2 * i));
        } else if (format == 2) {
            for (quint32 i = 0; i < count && !t.broken; ++i)
                for (quint32 g = t.U16(at + 4 + 6 * i), last = t.U16(at + 6 + 6 * i); g <= last; ++g)
                    glyphs.push_back(g);
        } else {
            all_ = true;
        }
        all_ = all_ || t.broken;
        return glyphs;
    }
    void Always(const std::vector<quint32>& glyphs)
    {
        for (const quint32 g : glyphs)
            Mark(g, g);
    }
    // A rule that starts at one of `firsts` only where one of `seconds` comes next.
    void Pairs(const std::vector<quint32>& firsts, const std::vector<quint32>& seconds)
    {
        for (const quint32 g : firsts) {
            if (g < kGlyphs)
                leads_[g] = true;
            std::vector<quint32>& next = next_[g];
            next.insert(next.end(), seconds.begin(), seconds.end());
            std::sort(next.begin(), next.end());
            next.erase(std::unique(next.begin(), next.end()), next.end());
        }
    }
    // The glyphs a class definition puts in a class; `any` where the class may hold glyphs it does
    // not name (class 0: every glyph it gives no other class, a missing definition, a form not
    // known here).
    std::vector<quint32> ClassGlyphs(const Table& t, qint64 at, quint32 cls, qint64 definition, bool& any)
    {
        std::vector<quint32> glyphs;
        const quint32 format = definition == 0 ? 0 : t.U16(at + definition);
        if (cls == 0 || (format != 1 && format != 2)) {
            any = true;
        } else if (format == 1) {
            const qint64 d = at + definition;
            for (quint32 i = 0, first = t.U16(d + 2), n = t.U16(d + 4); i < n && !t.broken; ++i)
                if (t.U16(d + 6 + 2 * qint64(i)) == cls)
                    glyphs.push_back(first + i);
        } else {
            const qint64 d = at + definition;
            for (quint32 i = 0, n = t.U16(d + 2); i < n && !t.broken; ++i)
                if (t.U16(d + 8 + 6 * qint64(i)) == cls)
                    for (quint32 g = t.U16(d + 4 + 6 * qint64(i)), last = t.U16(d + 6 + 6 * qint64(i)); g <= last; ++g)
                        glyphs.push_back(g);
        }
        return glyphs;
    }
    // The class of a glyph in a class definition (0 where it names none).
    static quint32 ClassOf(const Table& t, qint64 at, qint64 definition, quint32 glyph)
    {
        if (definition == 0)
            return 0;
        const qint64 d = at + definition;
        if (t.U16(d) == 1) {
            const quint32 first = t.U16(d + 2), n = t.U16(d + 4);
            return glyph >= first && glyph - first < n ? t.U16(d + 6 + 2 * qint64(glyph - first)) : 0;
        }
        for (quint32 i = 0, n = t.U16(d + 2); i < n && !t.broken; ++i)
            if (glyph >= t.U16(d + 4 + 6 * qint64(i)) && glyph <= t.U16(d + 6 + 6 * qint64(i)))
                return t.U16(d + 8 + 6 * qint64(i));
        return 0;
    }
    // A context of glyph classes (of a lookup that skips no glyph of a plain text): each glyph of
    // its coverage takes the rules of its class, and where a rule needs a glyph after it (a second
    // one of the input, else the first one looked ahead to), counts only before the glyphs of that
    // glyph's class; where one needs none, or any glyph may be the next, always.
    void ClassContext(const Table& t, qint64 at, bool chained)
    {
        const std::vector<quint32> firsts = Coverage(t, at + t.U16(at + 2));
        const qint64 inputClasses = t.U16(at + (chained ? 6 : 4)), aheadClasses = chained ? t.U16(at + 8) : 0;
        const qint64 sets = at + (chained ? 10 : 6);
        const quint32 setCount = t.U16(sets);
        std::map<std::pair<bool, quint32>, std::vector<quint32>> seconds; // by input or ahead, and class
        for (const quint32 g : firsts) {
            const quint32 cls = ClassOf(t, at, inputClasses, g);
            const qint64 set = cls < setCount ? t.U16(sets + 2 + 2 * qint64(cls)) : 0;
            if (set == 0)
                continue; // (no rule of its class)
            std::vector<quint32> next;
            bool any = false;
            for (quint32 r = 0, n = t.U16(at + set); r < n && !any && !t.broken; ++r) {
                qint64 rule = at + set + t.U16(at + set + 2 + 2 * qint64(r));
                if (chained)
                    rule += 2 + 2 * qint64(t.U16(rule)); // (past the classes looked back to)
                const quint32 inputs = t.U16(rule);
                if (inputs == 0)
                    continue; // (a rule of no glyph acts on none)
                bool ahead = false;
                quint32 second = 0;
                if (inputs > 1) {
                    second = t.U16(rule + (chained ? 2 : 4));
                } else if (chained && t.U16(rule + 2) > 0) {
                    ahead = true;
                    second = t.U16(rule + 4);
                } else {
                    any = true;
                    break;
                }
                auto known = seconds.find({ahead, second});
                if (known == seconds.end()) {
                    bool open = false;
                    std::vector<quint32> glyphs = ClassGlyphs(t, at, second, ahead ? aheadClasses : inputClasses, open);
                    if (open) {
                        any = true;
                        break;
                    }
                    known = seconds.emplace(std::pair{ahead, second}, std::move(glyphs)).first;
                }
                next.insert(next.end(), known->second.begin(), known->second.end());
            }
            if (any)
                Mark(g, g);
            else if (!next.empty())
                Pairs({g}, next);
        }
        all_ = all_ || t.broken;
    }
    // Whether a subtable of the type and form holds the offset of its first coverage after its form.
    static bool CoverageFirst(bool substitution, quint32 type, quint32 format)
    {
        if (substitution)
            return (type == 1 && (format == 1 || format == 2)) ||
                   ((type == 2 || type == 3 || type == 4 || type == 8) && format == 1);
        return ((type == 1 || type == 2) && (format == 1 || format == 2)) || (type >= 3 && type <= 6 && format == 1);
    }
    // The glyphs at which a subtable of a lookup of the type may act. Where a rule needs a glyph
    // after its first (a ligature, a context of several glyphs), and the lookup skips no glyph of
    // the texts that are placed plainly (its flags skip marks at most: those texts have none), the
    // first glyph counts only before a glyph that may come second.
    void Subtable(const Table& t, bool substitution, quint32 type, quint32 flags, qint64 at, bool extended = false)
    {
        const quint32 format = t.U16(at);
        const quint32 extension = substitution ? 7 : 9, context = substitution ? 5 : 7, chained = substitution ? 6 : 8;
        const bool skipsOnlyMarks = (flags & 0x0016) == 0;
        if (type == extension && format == 1 && !extended) {
            Subtable(t, substitution, t.U16(at + 2), flags, at + t.U32(at + 4), true);
        } else if ((type == context || type == chained) && format == 2 && skipsOnlyMarks) {
            ClassContext(t, at, type == chained);
        } else if ((type == context || type == chained) && (format == 1 || format == 2)) {
            Always(Coverage(t, at + t.U16(at + 2)));
        } else if ((type == context || type == chained) && format == 3) {
            // (a context's coverages: after the glyphs before it, those it acts on, then those after)
            const qint64 input = type == context ? at + 2 : at + 4 + 2 * qint64(t.U16(at + 2));
            const quint32 inputs = t.U16(input);
            const qint64 after = input + 2 + 2 * qint64(inputs) + (type == context ? 2 : 0);
            const quint32 afters = type == chained ? t.U16(after) : 0;
            const qint64 firstAt = type == context ? input + 4 : input + 2;
            if (inputs == 0)
                return;
            const std::vector<quint32> firsts = Coverage(t, at + t.U16(firstAt));
            if (skipsOnlyMarks && inputs > 1)
                Pairs(firsts, Coverage(t, at + t.U16(firstAt + 2)));
            else if (skipsOnlyMarks && afters > 0)
                Pairs(firsts, Coverage(t, at + t.U16(after + 2)));
            else
                Always(firsts);
        } else if (substitution && type == 4 && format == 1 && skipsOnlyMarks) {
            // a ligature: the glyph after its first is its second component
            const std::vector<quint32> firsts = Coverage(t, at + t.U16(at + 2));
            for (quint32 i = 0, n = t.U16(at + 4); i < n && i < firsts.size() && !all_; ++i) {
                const qint64 set = at + t.U16(at + 6 + 2 * qint64(i));
                std::vector<quint32> seconds;
                bool alone = false;
                for (quint32 l = 0, m = t.U16(set); l < m && !t.broken; ++l) {
                    const qint64 ligature = set + t.U16(set + 2 + 2 * qint64(l));
                    if (t.U16(ligature + 2) <= 1)
                        alone = true;
                    else
                        seconds.push_back(t.U16(ligature + 4));
                }
                if (alone)
                    Mark(firsts[i], firsts[i]);
                else
                    Pairs({firsts[i]}, seconds);
            }
            all_ = all_ || t.broken || t.U16(at + 4) != firsts.size();
        } else if (CoverageFirst(substitution, type, format)) {
            Always(Coverage(t, at + t.U16(at + 2)));
        } else {
            all_ = true;
        }
    }
    void Read(const QByteArray& bytes, bool substitution)
    {
        if (bytes.isEmpty())
            return;
        bool broken = false;
        const Table t{bytes, broken};
        const quint32 scripts = t.U16(4), features = t.U16(6), lookups = t.U16(8);
        // (variations of the features may put other lookups in their place: every lookup counts)
        const bool every = t.U16(0) != 1 || (t.U16(2) >= 1 && t.U32(10) != 0);
        std::vector<bool> used(t.U16(lookups), every);
        const auto use = [&](quint32 feature) {
            const qint64 table = features + t.U16(features + 2 + 6 * qint64(feature) + 4);
            for (quint32 i = 0, n = t.U16(table + 2); i < n; ++i)
                if (const quint32 lookup = t.U16(table + 4 + 2 * i); lookup < used.size())
                    used[lookup] = true;
        };
        static const QSet<QByteArray> asked = [] {
            QSet<QByteArray> tags;
            for (const char* tag : {"kern", "aalt", "afrc", "c2pc", "c2sc", "case", "cpsp", "cswh", "dlig", "dnom", "expt",
                                    "frac", "fwid", "halt", "hist", "hlig", "hwid", "ital", "jalt", "jp04", "jp78",
                                    "jp83", "jp90", "lnum", "nalt", "nlck", "numr", "onum", "ordn", "ornm", "palt",
                                    "pcap", "pnum", "pwid", "qwid", "ruby", "salt", "sinf", "smcp", "smpl", "subs",
                                    "sups", "swsh", "titl", "tnum", "trad", "twid", "unic", "valt", "vert", "vhal",
                                    "vkrn", "vpal", "vrt2", "zero"})
                tags.insert(tag);
            return tags;
        }();
        const quint32 featureCount = t.U16(features);
        for (quint32 f = 0; f < featureCount && !t.broken; ++f) {
            const QByteArray tag = bytes.mid(qsizetype(features + 2 + 6 * f), 4);
            const bool styleSet = tag.size() == 4 && ((tag.startsWith("ss") || tag.startsWith("cv")) &&
                                                      std::isdigit(uchar(tag[2])) && std::isdigit(uchar(tag[3])));
            if (!asked.contains(tag) && !styleSet)
                use(f);
        }
        // a feature a language requires applies whatever its tag
        for (quint32 s = 0, n = t.U16(scripts); s < n && !t.broken; ++s) {
            const qint64 script = scripts + t.U16(scripts + 2 + 6 * qint64(s) + 4);
            std::vector<qint64> languages;
            if (const quint32 standard = t.U16(script))
                languages.push_back(script + standard);
            for (quint32 l = 0, m = t.U16(script + 2); l < m && !t.broken; ++l)
                languages.push_back(script + t.U16(script + 4 + 6 * qint64(l) + 4));
            for (const qint64 language : languages)
                if (const quint32 required = t.U16(language + 2); required != 0xFFFF && required < featureCount)
                    use(required);
        }
        for (quint32 l = 0; l < used.size() && !all_; ++l) {
            if (!used[l])
                continue;
            const qint64 lookup = lookups + t.U16(lookups + 2 + 2 * qint64(l));
            const quint32 type = t.U16(lookup), flags = t.U16(lookup + 2);
            for (quint32 i = 0, n = t.U16(lookup + 4); i < n && !all_; ++i)
                Subtable(t, substitution, type, flags, lookup + t.U16(lookup + 6 + 2 * qint64(i)));
        }
        all_ = all_ || t.broken;
    }
    void ReadMarks(const QByteArray& bytes)
    {
        if (bytes.isEmpty())
            return;
        bool broken = false;
        const Table t{bytes, broken};
        const qint64 classes = t.U16(4);
        if (classes == 0)
            return;
        const quint32 format = t.U16(classes);
        if (format == 1) {
            const quint32 first = t.U16(classes + 2);
            for (quint32 i = 0, n = t.U16(classes + 4); i < n && !t.broken; ++i)
                if (t.U16(classes + 6 + 2 * i) == 3)
                    Mark(first + i, first + i);
        } else if (format == 2) {
            for (quint32 i = 0, n = t.U16(classes + 2); i < n && !t.broken; ++i)
                if (t.U16(classes + 8 + 6 * i) == 3)
                    Mark(t.U16(classes + 4 + 6 * i), t.U16(classes + 6 + 6 * i));
        } else {
            all_ = true;
        }
        all_ = all_ || t.broken;
    }
    std::vector<bool> ruled_ = std::vector<bool>(kGlyphs);
    std::vector<bool> leads_ = std::vector<bool>(kGlyphs); // (the glyphs next_ holds, looked up at once)
    std::unordered_map<quint32, std::vector<quint32>> next_; // glyphs a rule may act on before the glyphs
    bool all_ = false;
};

// The rules of a face, read once for each of its files (its sizes share them): a file is known by
// its family's name and its header (its check sum and dates among it).
const FaceRules& RulesOf(const QRawFont& face)
{
    static QHash<QByteArray, std::shared_ptr<const FaceRules>> known;
    // (a face without a file behind it, the toolkit's stand-in where no font file is found at all,
    // has no family: asking it for its name ends the program, and it has no rules)
    const QByteArray head = face.fontTable("head");
    const QByteArray key = (head.isEmpty() ? QByteArray() : face.familyName().toUtf8()) + '\0' + head;
    auto at = known.find(key);
    if (at == known.end())
        at = known.insert(key, std::make_shared<const FaceRules>(face));
    return **at;
}

} // namespace

bool gdi_shared::FaceRulesMayAct(const QByteArray& gsub, const QByteArray& gpos, const QByteArray& gdef,
                                 quint32 glyph, quint32 next)
{
    const FaceRules rules(gsub, gpos, gdef);
    return rules.Ruled(glyph) || rules.Ruled(next) || rules.RuledBefore(glyph, next);
}

namespace {

// Values kept for the texts drawn or measured lately in one font, at most as many as the ring
// holds: past that, each new text takes the place of the one that came longest ago, so that a
// paint pays for the texts it brings and not for clearing thousands that others brought. The
// texts lie in one ring in the order they came, found through a table of ring places by their
// hashes (open addressing, probed in order): a paint looks up each of its texts several times, and
// a lookup that went from node to node through the heap cost more than measuring a short text.
// The ring holds kFewest texts at first, and twice as many (up to kMost) each time the texts that
// come back after it let them go show that a page outgrows it (a window that paints the same
// two thousand cells again): a grid scrolled page by page never comes back to a text and keeps
// only the fewest (four thousand texts held 0.7 MB, where the page shown had two hundred).
template <class V>
class RecentTexts {
public:
    static constexpr size_t kFewest = 512, kMost = 4096;
    // The value of a text, made empty where the text is not kept yet. (It stays where it is until
    // as many other texts as the ring holds have come.)
    V& Entry(const QString& text)
    {
        const size_t hash = qHash(text);
        const uint32_t tag = Tag(hash);
        if (!table_.empty())
            for (size_t slot = hash & Mask(); table_[slot] != kFree; slot = (slot + 1) & Mask()) {
                if ((table_[slot] & kTagMask) != tag)
                    continue;
                Kept& kept = ring_[table_[slot] & kPlaceMask];
                if (kept.hash == hash && kept.text == text)
                    return kept.value;
            }
        if (ring_.size() == capacity_) {
            comebacks_ += Gone(hash);
            // (each time the ring has let go as many texts as it holds: whether most came back)
            if (letGo_ >= capacity_) {
                if (2 * comebacks_ > letGo_ && capacity_ < kMost)
                    Grow();
                letGo_ = comebacks_ = 0;
            }
        }
        uint32_t place = uint32_t(ring_.size());
        if (ring_.size() < capacity_) {
            ring_.push_back(Kept{text, hash, V()});
        } else {
            place = uint32_t(next_);
            next_ = (next_ + 1) % capacity_;
            Unlist(place);
            LetGo(ring_[place].hash);
            ring_[place] = Kept{text, hash, V()};
        }
        if (2 * ring_.size() > table_.size())
            Rehash(std::max<size_t>(16, 2 * table_.size())); // (the table stays at most half full)
        else
            List(place);
        return ring_[place].value;
    }
private:
    // A slot holds a ring place in its low bits and bits of the text's hash above them, so that
    // a probe reads the ring only for a text that may be the one looked for.
    static constexpr uint32_t kPlaceMask = 0xFFFF, kTagMask = ~kPlaceMask, kFree = 0xFFFFFFFF;
    static_assert(kMost <= kPlaceMask);
    static uint32_t Tag(size_t hash) { return uint32_t(hash >> 32) & kTagMask & ~0x80000000u; }
    struct Kept {
        QString text;
        size_t hash;
        V value;
    };
    size_t Mask() const { return table_.size() - 1; } // (the table's size is a power of two)
    void List(uint32_t place)
    {
        const size_t hash = ring_[place].hash;
        size_t slot = hash & Mask();
        while (table_[slot] != kFree)
            slot = (slot + 1) & Mask();
        table_[slot] = Tag(hash) | place;
    }
    void Rehash(size_t count)
    {
        table_.assign(count, kFree);
        for (uint32_t place = 0; place < ring_.size(); ++place)
            List(place);
    }
    // Takes a ring place out of the table, moving back the places after it that their probes
    // would no longer reach past the gap.
    void Unlist(uint32_t place)
    {
        size_t gap = ring_[place].hash & Mask();
        while ((table_[gap] & kPlaceMask) != place)
            gap = (gap + 1) & Mask();
        for (size_t at = (gap + 1) & Mask(); table_[at] != kFree; at = (at + 1) & Mask()) {
            const size_t home = ring_[table_[at] & kPlaceMask].hash & Mask();
            // the slot at `at` may fill the gap when its home is not within (gap, at]
            if (((at - home) & Mask()) >= ((at - gap) & Mask())) {
                table_[gap] = table_[at];
                gap = at;
            }
        }
        table_[gap] = kFree;
    }
    // The texts let go lately, as bits of their hashes (16 bits for each of the most texts the
    // ring may hold, cleared after it has let go twice that many, so that under one in eight texts
    // that never came before seems to come back), taken when the ring first lets a text go: a text
    // that comes back after it was let go shows the ring too small for the texts drawn again and
    // again, where most do.
    bool Gone(size_t hash) const { return !gone_.empty() && (gone_[GoneBit(hash) / 64] >> (GoneBit(hash) % 64) & 1); }
    static size_t GoneBit(size_t hash) { return (hash >> 16) % (16 * kMost); }
    void LetGo(size_t hash)
    {
        if (gone_.empty() || ++goneSince_ > 2 * kMost) {
            gone_.assign(16 * kMost / 64, 0);
            goneSince_ = 1;
        }
        gone_[GoneBit(hash) / 64] |= uint64_t(1) << (GoneBit(hash) % 64);
        ++letGo_;
    }
    // Twice as many places, the texts kept in the order they came (the one that came longest ago
    // first).
    void Grow()
    {
        std::rotate(ring_.begin(), ring_.begin() + qsizetype(next_), ring_.end());
        next_ = 0;
        capacity_ = std::min(kMost, 2 * capacity_);
        Rehash(table_.size());
    }
    std::deque<Kept> ring_;       // (grows as texts come; what it holds stays in place until it grows)
    std::vector<uint32_t> table_; // ring places by hash, with a tag of it; kFree where none
    size_t next_ = 0;             // the ring place that came longest ago, once the ring is full
    size_t capacity_ = kFewest;   // the texts the ring holds at most
    std::vector<uint64_t> gone_;  // bits of the hashes of texts let go lately
    size_t goneSince_ = 0;        // texts let go since the bits were cleared
    size_t letGo_ = 0, comebacks_ = 0; // texts let go since the ring last asked whether most came back, and those that did
};

// The Qt fonts of the descriptions drawn with lately, most recent first, each with the widths
// of the texts measured in it. Building a Qt font and resolving its glyphs costs more than
// drawing a short text, and a window draws with the same few fonts again and again; a picture
// may make a font for every text it writes, from several hundred faces and sizes, each made once
// (a picture that went round more fonts than the cache held built each again for every text:
// three thousand texts in six hundred fonts took over a minute).
struct CachedFont {
    LOGFONT description;
    QFont font;
    // of each text measured or drawn lately: its width, and its glyphs once it is drawn (shaped
    // once, drawn again as they are); one entry for both, as a text drawn is nearly always
    // measured first
    struct Text {
        int width = -1;
        qint64 exact = -1;   // (a line of a text of several lines: its width in 1/64 pixel)
        bool shaped = false; // `runs` hold it as one line lays it out, `width` measured there
        // Shaped, its layout was plain (each character the face's own glyph at that glyph's
        // advance): `runs` are left empty and the glyphs taken from the face's again where it is
        // drawn (the runs of four thousand short texts, each run with a face of its own, held
        // nearly 3 MB, where such a text needs only its width).
        bool plain = false;
        QList<QGlyphRun> runs;
        std::unique_ptr<QStaticText> laidOut; // a text ShapesAsOneLine leaves, once drawn
    };
    RecentTexts<Text> texts;
    // The run of the first text laid out plainly: its font, baseline and flags are those of every
    // plain text's glyphs (another baseline or flags make a layout not plain).
    QGlyphRun plainPattern;
    // Whether a text's width and glyphs may come from one layout of it on a line of its own: the
    // same width as measuring it whole and the same pixels as drawing it laid out (no tabs, line
    // breaks or other control characters, nothing written right to left, nothing beyond the
    // basic plane).
    static bool ShapesAsOneLine(const QString& s)
    {
        for (const QChar c : s) {
            const char16_t u = c.unicode();
            if (u < 0x20 || (u >= 0x7F && u < 0xA0) || u >= 0x590)
                return false;
        }
        return true;
    }
    // The entry of a text, made empty where there is none.
    Text& Entry(const QString& s) { return texts.Entry(s); }
    // The width of a text measured whole (tabs one character each), measured once. Once a layout
    // has shown the face's glyphs placed at their own advances (plainPattern), a text on which no
    // rule of the face may act is as wide as its glyphs' advances, and is measured without laying
    // it out (a grid sizing its columns measured hundreds of dates and names, each shaped). Until
    // then the first few texts that may be laid out as one line are, as a drawn text is: the first
    // plain one shows the face's placing.
    int Width(const QString& s)
    {
        Text& known = Entry(s);
        if (known.width >= 0)
            return known.width;
        if (!PlainPaths() && ShapesAsOneLine(s)) {
            if (!plainPattern.isEmpty()) {
                if (PlacedPlainly(s, known.width)) {
                    known.plain = known.shaped = true;
                    return known.width;
                }
            } else if (layoutsForPattern < kLayoutsForPattern) {
                ++layoutsForPattern;
                LayOut(s, known);
                known.shaped = true;
                return known.width;
            }
        }
        // (a text of several lines measured whole: where the face's line breaks take no room, as
        // wide as its lines; each line's exact width is kept apart, lines coming back in other texts)
        if (!PlainPaths() && BreaksTakeNoRoom())
            if (const qint64 x = LinesWidth(s); x >= 0) {
                Text& again = Entry(s); // (the lines' entries may have moved it)
                again.width = int((x + 32) >> 6);
                return again.width;
            }
        Text& entry = Entry(s);
        entry.width = QFontMetrics(font).horizontalAdvance(s);
        return entry.width;
    }
    // Whether a CR or LF takes no room in a text measured whole and leaves the characters about it
    // as they are (the toolkit gives them no glyph of the face's); asked once.
    bool BreaksTakeNoRoom()
    {
        if (breaksTakeNoRoom < 0) {
            const QFontMetricsF m(font);
            const double ab = m.horizontalAdvance(QStringLiteral("ab"));
            breaksTakeNoRoom = m.horizontalAdvance(QStringLiteral("\r")) == 0 &&
                               m.horizontalAdvance(QStringLiteral("\n")) == 0 &&
                               m.horizontalAdvance(QStringLiteral("a\r\nb")) == ab &&
                               m.horizontalAdvance(QStringLiteral("a\nb")) == ab &&
                               m.horizontalAdvance(QStringLiteral("a\rb")) == ab;
        }
        return breaksTakeNoRoom > 0;
    }
    int breaksTakeNoRoom = -1;
    // The width in 1/64 pixel of a text of several lines measured whole where its line breaks
    // take no room: the sum of its lines' exact widths, where each line is one that may be laid out
    // as one line, no space next to a break, no line empty (CR LF is one break) and no rule of the
    // face may act on the characters about a break; -1 where it is not such a text.
    qint64 LinesWidth(const QString& s)
    {
        const qsizetype n = s.size();
        qint64 x = 0;
        qsizetype start = 0;
        bool broken = false;
        for (qsizetype i = 0; i <= n; ++i) {
            if (i < n && s[i] != u'\r' && s[i] != u'\n')
                continue;
            if (i == n && !broken)
                return -1;
            if (i == start || s[start].isSpace() || s[i - 1].isSpace())
                return -1;
            const QString line = s.mid(start, i - start);
            if (!ShapesAsOneLine(line))
                return -1;
            if (broken) {
                // (the characters about the break)
                if (!rules)
                    rules = &RulesOf(Face());
                const Glyph &before = GlyphOf(s[start - (s[start - 1] == u'\n' && s[start - 2] == u'\r' ? 3 : 2)]),
                            &after = GlyphOf(s[start]);
                if (before.index == 0 || after.index == 0 || rules->RuledBefore(before.index, after.index))
                    return -1;
            }
            x += ExactWidth(line);
            broken = true;
            start = i + 1 < n && s[i] == u'\r' && s[i + 1] == u'\n' ? i + 2 : i + 1;
            i = start - 1;
        }
        return x;
    }
    // The exact width of a line in 1/64 pixel, measured once.
    qint64 ExactWidth(const QString& line)
    {
        Text& known = Entry(line);
        if (known.exact < 0) {
            int width = 0;
            known.exact = !plainPattern.isEmpty() && PlacedPlainly(line, width, &known.exact)
                              ? known.exact
                              : qRound64(QFontMetricsF(font).horizontalAdvance(line) * 64);
        }
        return known.exact;
    }
    // (a face whose first texts are none of them plain is measured as it was: the texts' runs are
    // not kept for texts that may only be measured)
    static constexpr int kLayoutsForPattern = 4;
    int layoutsForPattern = 0;
    // The entry of a text, shaped once for its width and its glyphs where ShapesAsOneLine allows.
    Text& Shaped(const QString& s)
    {
        Text* const known = &Entry(s);
        if (!known->shaped && ShapesAsOneLine(s)) {
            LayOut(s, *known);
            known->shaped = true;
        }
        return *known;
    }
    // Lays out a text as one line: its width and its glyphs (or whether they are plain).
    void LayOut(const QString& s, Text& text);
    // The glyphs of a text whose layout is plain, placed as that layout placed them.
    QGlyphRun PlainRun(const QString& s);
    // Whether a text is laid out plainly without laying it out: every character its face's own
    // glyph, of a whole number of pixels, on which no rule of the face may act (no space at its
    // end, whose width a line may leave out); its width where it is.
    // (`exact`: where given, the width in 1/64 pixel)
    bool PlacedPlainly(const QString& s, int& width, qint64* exact = nullptr)
    {
        if (s.isEmpty() || s.back().isSpace())
            return false;
        if (!rules)
            rules = &RulesOf(Face());
        qint64 x = 0;
        quint32 before = 0;
        for (const QChar c : s) {
            const char16_t u = c.unicode();
            if (u < 0x20 || (u >= 0x7F && u <= 0xA0) || u == 0xAD || u >= 0x590 || IsMark(c))
                return false;
            const Glyph& g = GlyphOf(c);
            if (g.index == 0 || (g.advance & 63) != 0 || rules->Ruled(g.index) ||
                (before != 0 && rules->RuledBefore(before, g.index)))
                return false;
            x += g.advance;
            before = g.index;
        }
        width = int((x + 32) >> 6);
        if (exact)
            *exact = x;
        return true;
    }
    const FaceRules* rules = nullptr; // of its face, read when first asked for
    int ascent = 0, descent = 0;
    std::unordered_map<char16_t, int> advances; // of single characters, as placed one by one
    // The advance of one character (not a half of a surrogate pair), measured once.
    int Advance(QChar c)
    {
        auto it = advances.find(c.unicode());
        if (it == advances.end())
            it = advances.emplace(c.unicode(), QFontMetrics(font).horizontalAdvance(c)).first;
        return it->second;
    }
    // The font's own face (without the faces that stand in for characters it lacks) and the
    // baseline's exact distance below a line's top in it, taken when first asked for.
    const QRawFont& Face()
    {
        if (!faceRead) {
            face = QRawFont::fromFont(font);
            exactAscent = QFontMetricsF(font).ascent();
            faceRead = true;
        }
        return face;
    }
    bool faceRead = false;
    QRawFont face;
    double exactAscent = 0;
    // A character's own glyph in the face (0 where the face lacks it), its advance in 1/64 pixel
    // and how far its ink may reach above the baseline, in whole pixels; taken once.
    struct Glyph {
        quint32 index = 0;
        qint64 advance = 0;
        int inkAbove = 0;
    };
    std::unordered_map<char16_t, Glyph> glyphs;
    // (those of the characters below U+0590 found again at once, and whether each is a mark: a
    // grid's texts are measured a character at a time)
    static constexpr char16_t kNear = 0x590;
    std::vector<const Glyph*> nearGlyphs = std::vector<const Glyph*>(kNear);
    std::vector<int8_t> nearMarks = std::vector<int8_t>(kNear, -1);
    bool IsMark(QChar c)
    {
        const char16_t u = c.unicode();
        if (u >= kNear)
            return c.isMark();
        if (nearMarks[u] < 0)
            nearMarks[u] = c.isMark() ? 1 : 0;
        return nearMarks[u] != 0;
    }
    const Glyph& GlyphOf(QChar c)
    {
        if (c.unicode() < kNear && nearGlyphs[c.unicode()])
            return *nearGlyphs[c.unicode()];
        const Glyph& g = GlyphFound(c);
        if (c.unicode() < kNear)
            nearGlyphs[c.unicode()] = &g; // (an entry of the map stays where it is)
        return g;
    }
    const Glyph& GlyphFound(QChar c)
    {
        auto it = glyphs.find(c.unicode());
        if (it != glyphs.end())
            return it->second;
        Glyph g;
        int found = 1;
        if (Face().isValid() && face.glyphIndexesForChars(&c, 1, &g.index, &found) && found == 1 && g.index != 0) {
            QPointF advance;
            face.advancesForGlyphIndexes(&g.index, &advance, 1);
            const double fixed = advance.x() * 64;
            g.advance = qint64(fixed);
            g.inkAbove = int(std::ceil(std::max(0.0, -face.boundingRect(g.index).top())));
            // (an advance not a whole number of 1/64 pixels, or a negative one, is not placed)
            if (!(fixed >= 0 && fixed == std::floor(fixed) && fixed < 1e9))
                g.index = 0;
        } else {
            g.index = 0;
        }
        return glyphs.emplace(c.unicode(), g).first->second;
    }
};

// The places of a line's characters where its layout is plain: each character drawn as the face's
// own glyph for it at that glyph's advance, one after the other (no ligature or other substitution,
// no glyph of another face, nothing moved by the font's positioning rules). A layout that applied
// none of the font's rules to the whole line applies none to any part of it, so that any part of
// the line laid out alone is the same glyphs at the same advances: its width is the distance
// between the places of its ends, without laying it out again.
struct CharacterPlaces {
    std::vector<qint64> x; // where each character starts, in 1/64 pixel, and where the last ends
    int inkAbove = 0;      // how far the ink of the line's glyphs may reach above its baseline
    // The width of the characters [from, to) as laying them out alone measures it (its advance
    // rounded to a whole pixel, a half up).
    int Width(qsizetype from, qsizetype to) const
    {
        return int((x[size_t(to)] - x[size_t(from)] + 32) >> 6);
    }
};

// Lays out a text as one line (CachedFont::Shaped keeps what this gives): its width and glyph
// runs. Where that layout is plain, `places` gets its characters' places; otherwise `places->x`
// is left empty.
void LayOutLine(CachedFont& cached, const QString& s, int& width, QList<QGlyphRun>& runs,
                CharacterPlaces* places = nullptr)
{
    QTextLayout layout(s, cached.font);
    layout.setCacheEnabled(true); // (the glyphs are kept past the layout's end)
    layout.beginLayout();
    const QTextLine line = layout.createLine();
    layout.endLayout();
    width = qRound(line.horizontalAdvance());
    runs = layout.glyphRuns();
    if (!places)
        return;
    places->x.clear();
    if (runs.size() != 1 || !(runs.front().rawFont() == cached.Face()))
        return;
    const QList<quint32> indexes = runs.front().glyphIndexes();
    const QList<QPointF> positions = runs.front().positions();
    if (indexes.size() != s.size() || positions.size() != s.size())
        return;
    std::vector<qint64> x(size_t(s.size()) + 1, 0);
    int inkAbove = 0;
    for (qsizetype i = 0; i < s.size(); ++i) {
        const CachedFont::Glyph& g = cached.GlyphOf(s[i]);
        if (g.index == 0 || indexes[i] != g.index || positions[i].x() * 64 != double(x[size_t(i)]) ||
            positions[i].y() != positions.front().y())
            return;
        x[size_t(i) + 1] = x[size_t(i)] + g.advance;
        inkAbove = std::max(inkAbove, g.inkAbove);
    }
    if (int((x.back() + 32) >> 6) != width)
        return;
    places->x = std::move(x);
    places->inkAbove = inkAbove;
}

// The places and glyphs LayOutLine finds for a text whose layout is known to be plain without
// laying it out (CachedFont::PlacedPlainly, once a layout has shown the face's placing): false,
// and nothing given, where it is not known so.
bool PlacedWithoutLayout(CachedFont& cached, const QString& s, CharacterPlaces& places, QGlyphRun& run)
{
    int width = 0;
    if (cached.plainPattern.isEmpty() || !cached.PlacedPlainly(s, width))
        return false;
    std::vector<qint64> x(size_t(s.size()) + 1, 0);
    int inkAbove = 0;
    for (qsizetype i = 0; i < s.size(); ++i) {
        const CachedFont::Glyph& g = cached.GlyphOf(s[i]);
        x[size_t(i) + 1] = x[size_t(i)] + g.advance;
        inkAbove = std::max(inkAbove, g.inkAbove);
    }
    places.x = std::move(x);
    places.inkAbove = inkAbove;
    run = cached.PlainRun(s);
    return true;
}

void CachedFont::LayOut(const QString& s, Text& text)
{
    if (PlainPaths()) { // (every text keeps its runs)
        LayOutLine(*this, s, text.width, text.runs);
        return;
    }
    // (once a layout has shown the face's baseline and flags)
    if (!plainPattern.isEmpty() && PlacedPlainly(s, text.width)) {
        text.plain = true;
        return;
    }
    CharacterPlaces places;
    LayOutLine(*this, s, text.width, text.runs, &places);
    if (places.x.empty())
        return;
    const QGlyphRun& run = text.runs.front();
    if (plainPattern.isEmpty())
        plainPattern = run;
    else if (run.positions().front().y() != plainPattern.positions().front().y() || run.flags() != plainPattern.flags())
        return;
    text.plain = true;
    text.runs.clear();
}

QGlyphRun CachedFont::PlainRun(const QString& s)
{
    QGlyphRun run = plainPattern;
    QList<quint32> indexes(s.size());
    QList<QPointF> positions(s.size());
    const double y = plainPattern.positions().front().y();
    qint64 x = 0;
    for (qsizetype i = 0; i < s.size(); ++i) {
        const Glyph& g = GlyphOf(s[i]);
        indexes[i] = g.index;
        positions[i] = QPointF(double(x) / 64, y);
        x += g.advance;
    }
    run.setGlyphIndexes(indexes);
    run.setPositions(positions);
    return run;
}
std::vector<std::unique_ptr<CachedFont>>& FontCache()
{
    static std::vector<std::unique_ptr<CachedFont>> cache;
    return cache;
}

CachedFont& CachedFontOf(const LOGFONT& description)
{
    auto& cache = FontCache();
    for (size_t i = 0; i < cache.size(); ++i)
        if (SameFontDescription(cache[i]->description, description)) {
            if (i > 0)
                std::rotate(cache.begin(), cache.begin() + qsizetype(i), cache.begin() + qsizetype(i) + 1);
            return *cache.front();
        }
    if (cache.size() >= 1024)
        cache.pop_back();
    auto entry = std::make_unique<CachedFont>();
    entry->description = description;
    entry->font = BuildQtFont(description);
    const QFontMetrics fm(entry->font);
    entry->ascent = fm.ascent();
    entry->descent = fm.descent();
    cache.insert(cache.begin(), std::move(entry));
    return *cache.front();
}

// The widths measured while one DrawText runs go to its font's entry.
CachedFont* activeFont = nullptr;

} // namespace

namespace {
std::function<void()>& FirstFontStart()
{
    static std::function<void()> start;
    return start;
}
// Whether the program starts the toolkit's graphical part only for its first font (it draws a
// picture without windows): its texts may be drawn from the font files (FileFace below).
bool toolkitStartsForFonts = false;
// Whether a toolkit font has been set up (the toolkit's font database, and with it the font
// configuration, may have been loaded for it).
bool qtFontBuilt = false;
} // namespace

void SetBeforeFirstFont(std::function<void()> start)
{
    if (start)
        toolkitStartsForFonts = true;
    FirstFontStart() = std::move(start);
}

void BeforeFirstFont()
{
    if (!FirstFontStart())
        return;
    const std::function<void()> start = std::move(FirstFontStart());
    FirstFontStart() = nullptr;
    start();
}

QFont FontObject::QtFont() const
{
    return CachedFontOf(font).font;
}

namespace {

// The family a face name is drawn in, decided once for each name and style hint. A face that is
// installed is its own family. One that is not but stands for one that is (a substitute) is drawn
// in the first installed family it stands for, as the toolkit draws it, and is named by that
// family: the toolkit then tries no name it lacks and finds the families to draw letters the face
// has not in (searched for each name anew, the substitute's are the standard font's) once for
// both (with the plain paths the face keeps its own name). The first names that are neither are
// their own family too: the system searches all its fonts for the families to draw such a name
// in, for each name, which costs more than drawing a short text (a picture of 60,000 made-up face
// names took half a minute). Past that many, a name the system does not have is drawn in the
// family a name unknown to it falls back to for that style, found once.
QString FamilyOfFace(const QString& face, QFont::StyleHint hint)
{
    constexpr int kFacesSearched = 256;
    struct Known {
        QHash<QString, QString> family;    // by the face's name in lower case and the hint
        int searched = 0;                  // names not installed, drawn as they are named
        QHash<int, QString> fallback;      // of each hint
        QHash<QString, QString> installed; // the families' names, by their names in lower case
    };
    // (taken anew when the fonts change: a font the program adds, or one the system gets, is then
    // its own family, not the fallback of a name past the searched ones)
    static std::atomic<bool> changed{true};
    static Known known;
    static const bool watched = qGuiApp && QObject::connect(qGuiApp, &QGuiApplication::fontDatabaseChanged, [] {
        changed = true;
    });
    (void)watched;
    if (changed.exchange(false)) {
        known = Known{};
        for (const QString& name : QFontDatabase::families())
            known.installed.insert(name.toLower(), name);
    }
    const QString key = face.toLower() + QChar(u'\x1f') + QString::number(int(hint));
    const auto at = known.family.constFind(key);
    if (at != known.family.constEnd())
        return *at;
    QString family = face;
    const QStringList substitutes = QFont::substitutes(face);
    if (!known.installed.contains(face.toLower()) && !substitutes.isEmpty()) {
        if (!PlainPaths())
            for (const QString& substitute : substitutes)
                if (const auto installed = known.installed.constFind(substitute.toLower());
                    installed != known.installed.constEnd()) {
                    family = *installed;
                    break;
                }
    } else if (!known.installed.contains(face.toLower()) && known.searched++ >= kFacesSearched) {
        auto fallback = known.fallback.find(int(hint));
        if (fallback == known.fallback.end()) {
            QFont probe(QStringLiteral("Unknown Face Of No System"));
            probe.setStyleHint(hint);
            fallback = known.fallback.insert(int(hint), QFontInfo(probe).family());
        }
        family = *fallback;
    }
    if (known.family.size() >= 65536)
        known.family.clear();
    known.family.insert(key, family);
    return family;
}

QFont BuildQtFont(const LOGFONT& font)
{
    BeforeFirstFont();
    qtFontBuilt = true;
    // The family and pitch pick the font where the face is not installed or not named.
    QFont::StyleHint hint = QFont::AnyStyle;
    switch (font.lfPitchAndFamily & 0xF0) {
    case FF_ROMAN: hint = QFont::Serif; break;
    case FF_SWISS: hint = QFont::SansSerif; break;
    case FF_MODERN: hint = QFont::Monospace; break;
    case FF_SCRIPT: hint = QFont::Cursive; break;
    case FF_DECORATIVE: hint = QFont::Fantasy; break;
    default: hint = (font.lfPitchAndFamily & 3) == FIXED_PITCH ? QFont::Monospace : QFont::AnyStyle; break;
    }
    QString face = ToQString(String(font.lfFaceName, strnlen(font.lfFaceName, LF_FACESIZE)));
    QFont f;
    if (!face.isEmpty()) {
        f.setFamily(FamilyOfFace(face, hint));
    } else if (hint != QFont::AnyStyle) {
        f.setStyleHint(hint);
        f.setFamily(f.defaultFamily());
    } else {
        f.setFamily("MS Sans Serif");
    }
    f.setStyleHint(hint);
    if ((font.lfPitchAndFamily & 3) == FIXED_PITCH)
        f.setFixedPitch(true);
    f.setStyleStrategy(font.lfQuality == NONANTIALIASED_QUALITY ? QFont::NoAntialias : QFont::PreferDefault);
    f.setHintingPreference(QFont::PreferFullHinting);
    if (font.lfWeight > 0)
        f.setWeight(QFont::Weight(std::clamp(int(font.lfWeight), 100, 900)));
    f.setItalic(font.lfItalic != 0);
    f.setUnderline(font.lfUnderline != 0);
    f.setStrikeOut(font.lfStrikeOut != 0);
    f.setKerning(false);
    int pixels = 13;
    if (font.lfHeight < 0) {
        pixels = -font.lfHeight;
    } else if (font.lfHeight > 0) {
        // a cell height: scale the em so that ascent + descent match it
        QFont probe = f;
        probe.setPixelSize(100);
        const QFontMetrics fm(probe);
        const int cell = std::max(1, fm.ascent() + fm.descent());
        pixels = std::max(1, int(std::lround(font.lfHeight * 100.0 / cell)));
    }
    f.setPixelSize(std::max(1, pixels));
    if (font.lfWidth > 0) {
        const QFontMetrics fm(f);
        const int natural = std::max(1, fm.averageCharWidth());
        // Glyphs of up to 64 pixels are rasterised one by one by the font library, which fails on
        // a glyph stretched to over about 1,500 pixels (and the toolkit then reads a glyph image
        // that is not there): the stretch keeps such an em within 1,024 pixels. Larger sizes are
        // drawn as outlines, stretched as far as asked.
        const int most = pixels <= 64 ? std::clamp(102400 / std::max(1, pixels), 100, 4000) : 4000;
        f.setStretch(std::clamp(int(font.lfWidth * 100 / natural), 1, most));
    }
    return f;
}

} // namespace

// ---------------------------------------------------------------- texts drawn from the font files

// In a program that starts the toolkit's graphical part only for its first font (a picture being
// written), a text whose font is measured from its file (WinFontFile.h) is drawn from that file:
// its glyphs at the advances measured, in the face loaded from the file once for all its sizes.
// The toolkit's font database is then never filled (that lists every installed font, and loads
// the font configuration to list them: more work than the rest of a small picture's texts), and
// no size of a face is matched again against the installed fonts. The pixels are those the
// toolkit draws the text with in its font: the glyphs of the same file at the same places, hinted
// and shaded alike (a file measured is one the configuration draws hinted by the face's own
// instructions and shaded in grey levels, nothing faked: as the toolkit draws a face loaded from
// a file where no installed font matches it). A text the file cannot tell, a font underlined or
// struck out, a text ending in a space (its width as the toolkit lays it out is left to the
// toolkit) and every other program's texts are the toolkit's.
namespace {

int fileFacesSetUp = 0;

struct FileFace {
    std::string file;
    int pixels = 0;
    QRawFont raw;
    int ascent = 0, descent = 0; // as the toolkit's metrics of the font round them
    double exactAscent = 0;      // where a line laid out in the font has its baseline
};

// A text measured from its font's file, each character's advance, where it is drawn from it.
bool TextFromFontFile(const LOGFONT& font, const QString& text, std::vector<int>& each, int& height)
{
    if (!toolkitStartsForFonts || PlainPaths() || text.isEmpty() || text.back().isSpace() || font.lfUnderline ||
        font.lfStrikeOut)
        return false;
    each.resize(size_t(text.size()));
    int width = 0;
    return MeasureFromFontFile(font, reinterpret_cast<const char16_t*>(text.utf16()), size_t(text.size()), &width,
                               &height, each.data());
}

// The bytes of a font file, mapped once for the run (the face reads them in place, as it does
// from a file the toolkit opens).
QByteArray FontFileBytes(const std::string& path)
{
    static std::map<std::string, QByteArray> mapped;
    if (const auto it = mapped.find(path); it != mapped.end())
        return it->second;
    QByteArray bytes;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
        struct stat st{};
        if (::fstat(fd, &st) == 0 && st.st_size > 0 && st.st_size < (off_t(1) << 30)) {
            void* at = ::mmap(nullptr, size_t(st.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
            if (at != MAP_FAILED)
                bytes = QByteArray::fromRawData(static_cast<const char*>(at), qsizetype(st.st_size));
        }
        ::close(fd);
    }
    mapped.emplace(path, bytes);
    return bytes;
}

// A face loaded from a file's bytes at a size, hinted fully. The toolkit sets such a face up by
// the font configuration's rules for the best match of its family among the installed fonts
// (loading the configuration for that), and where none matches as a face hinted by its own
// instructions and shaded in grey levels: how a file measured is drawn (DrawnAsMeasured). It is
// loaded under an empty configuration, the one in place (where it has been loaded) kept aside
// meanwhile and put back after; one not loaded yet is loaded when next asked for.
QRawFont LoadedFace(const QByteArray& bytes, int pixels)
{
    FcConfig* kept = FontConfigurationLoadedForFiles() || qtFontBuilt ? FcConfigReference(nullptr) : nullptr;
    FcConfig* none = FcConfigCreate();
    const bool emptied = none && FcConfigSetCurrent(none);
    if (none)
        FcConfigDestroy(none); // (the current configuration holds it)
    QRawFont raw;
    if (emptied)
        raw.loadFromData(bytes, pixels, QFont::PreferFullHinting);
    if (emptied || kept)
        FcConfigSetCurrent(kept);
    if (kept)
        FcConfigDestroy(kept);
    return raw;
}

// The face a font is drawn in from its file, set up once for each file and size (the sizes of a
// file share its face); none where the font is not drawn from its file.
const FileFace* FileFaceOf(const LOGFONT& font)
{
    std::string file;
    int index = 0;
    // (a face loaded from bytes is the file's first)
    if (!MeasuredFaceFile(font, file, index) || index != 0)
        return nullptr;
    const int pixels = -font.lfHeight;
    static std::vector<std::unique_ptr<FileFace>> faces;
    for (const auto& f : faces)
        if (f->pixels == pixels && f->file == file)
            return f->raw.isValid() ? f.get() : nullptr;
    BeforeFirstFont(); // (the toolkit's graphical part draws it)
    if (!qGuiApp)
        return nullptr;
    auto face = std::make_unique<FileFace>();
    face->file = file;
    face->pixels = pixels;
    for (const auto& f : faces)
        if (f->file == file && f->raw.isValid()) {
            face->raw = f->raw;
            face->raw.setPixelSize(pixels);
            break;
        }
    if (!face->raw.isValid())
        if (const QByteArray bytes = FontFileBytes(file); !bytes.isEmpty())
            face->raw = LoadedFace(bytes, pixels);
    if (face->raw.isValid()) {
        face->exactAscent = face->raw.ascent();
        face->ascent = qRound(face->raw.ascent());
        face->descent = qRound(face->raw.descent());
    }
    constexpr size_t kMostFaces = 256; // past that many the oldest goes
    if (faces.size() >= kMostFaces)
        faces.erase(faces.begin());
    if (face->raw.isValid())
        ++fileFacesSetUp;
    faces.push_back(std::move(face));
    return faces.back()->raw.isValid() ? faces.back().get() : nullptr;
}

// The extent of a text on a context measured from its font's file, where it is drawn from it.
bool ExtentFromFontFile(HDC dc, const QString& text, SIZE* size)
{
    const HFONT f = dc->font ? dc->font : static_cast<HFONT>(GetStockObject(SYSTEM_FONT));
    std::vector<int> each;
    int height = 0;
    if (!TextFromFontFile(f->font, text, each, height))
        return false;
    long long width = 0;
    for (const int a : each)
        width += a;
    *size = SIZE{LONG(width), LONG(height)};
    return true;
}

} // namespace

int FacesDrawnFromFontFiles()
{
    return fileFacesSetUp;
}

// ---------------------------------------------------------------- text

namespace {

CachedFont& CachedFontOf(HDC dc)
{
    const HFONT f = dc->font ? dc->font : static_cast<HFONT>(GetStockObject(SYSTEM_FONT));
    return CachedFontOf(f->font);
}

QFont FontOf(HDC dc)
{
    return CachedFontOf(dc).font;
}

int EscapementOf(HDC dc)
{
    return dc->font ? int(dc->font->font.lfEscapement) : 0;
}

QString TextOf(const char* text, int count)
{
    if (!text)
        return QString();
    const size_t n = count < 0 ? std::strlen(text) : size_t(count);
    // (ASCII, the most usual, is the code page's own)
    if (!PlainPaths()) {
        unsigned char any = 0;
        for (size_t i = 0; i < n; ++i)
            any |= static_cast<unsigned char>(text[i]);
        if (any < 0x80)
            return QString::fromLatin1(text, qsizetype(n));
    }
    return ToQString(String(text, n));
}

QString WideTextOf(const char16_t* text, int count)
{
    if (!text)
        return QString();
    size_t n = 0;
    if (count < 0)
        while (text[n])
            ++n;
    else
        n = size_t(count);
    return QString::fromUtf16(text, qsizetype(n));
}

// Draws one run of text with its top-left at (x, y) in device coordinates.
// The accelerator's underline below the character at `index` of a line of text whose top-left
// corner is `topLeft`; empty without one.
QRect UnderlineBox(const QFontMetrics& fm, const QString& text, int index, QPoint topLeft)
{
    if (index < 0 || index >= text.size())
        return QRect();
    const int ux = topLeft.x() + fm.horizontalAdvance(text.left(index));
    const int uw = fm.horizontalAdvance(text.at(index));
    const int uy = topLeft.y() + fm.ascent() + std::max(1, fm.underlinePos());
    return QRect(ux, uy, uw, std::max(1, fm.lineWidth()));
}

void PaintText(HDC dc, const QFont& font, const QString& text, QPoint topLeft, int escapement, int underlineIndex = -1)
{
    QPainter* p = dc->Painter();
    const QFontMetrics fm(font);
    p->setFont(font);
    p->setCompositionMode(dc->rop2 == R2_COPYPEN ? QPainter::CompositionMode_SourceOver : ModeOf(dc->rop2));
    if (escapement != 0) {
        QTransform t;
        t.translate(topLeft.x(), topLeft.y());
        t.rotate(-escapement / 10.0);
        p->setTransform(t);
        topLeft = QPoint(0, 0);
    }
    if (dc->bkMode == OPAQUE) {
        // (one character of a text placed character by character is measured without shaping)
        const int width = text.size() == 1 && !text.at(0).isSurrogate() ? fm.horizontalAdvance(text.at(0))
                                                                          : fm.horizontalAdvance(text);
        p->fillRect(QRect(topLeft, QSize(width, fm.ascent() + fm.descent())), EffectiveColor(dc, dc->bkColor));
    }
    p->setPen(EffectiveColor(dc, dc->textColor));
    p->drawText(QPoint(topLeft.x(), topLeft.y() + fm.ascent()), text);
    const QRect underline = UnderlineBox(fm, text, underlineIndex, topLeft);
    if (!underline.isEmpty())
        p->fillRect(underline, EffectiveColor(dc, dc->textColor));
    p->setTransform(QTransform());
}

// Draws a line of text without a background in the font's cached layout of it, as PaintText
// would draw it: the text's top-left corner at topLeft, the baseline one ascent below.
void PaintLaidOutText(HDC dc, CachedFont& cached, const QString& text, QPoint topLeft,
                      const QGlyphRun* given = nullptr)
{
    if (given) { // (the text's glyphs, laid out already)
        QPainter* p = dc->Painter();
        p->setCompositionMode(dc->rop2 == R2_COPYPEN ? QPainter::CompositionMode_SourceOver : ModeOf(dc->rop2));
        if (!p->transform().isIdentity())
            p->setTransform(QTransform());
        p->setPen(EffectiveColor(dc, dc->textColor));
        p->drawGlyphRun(QPointF(topLeft), *given);
        return;
    }
    CachedFont::Text& known = cached.Shaped(text);
    if (!known.shaped && !known.laidOut) {
        known.laidOut = std::make_unique<QStaticText>(text);
        known.laidOut->setTextFormat(Qt::PlainText);
        known.laidOut->setPerformanceHint(QStaticText::AggressiveCaching);
        known.laidOut->prepare(QTransform(), cached.font);
    }
    QPainter* p = dc->Painter();
    p->setCompositionMode(dc->rop2 == R2_COPYPEN ? QPainter::CompositionMode_SourceOver : ModeOf(dc->rop2));
    if (!p->transform().isIdentity())
        p->setTransform(QTransform());
    p->setPen(EffectiveColor(dc, dc->textColor));
    if (known.plain) {
        p->drawGlyphRun(QPointF(topLeft), cached.PlainRun(text));
    } else if (known.shaped) {
        for (const QGlyphRun& run : known.runs) // (a run carries its font)
            p->drawGlyphRun(QPointF(topLeft), run);
    } else {
        p->setFont(cached.font);
        p->drawStaticText(topLeft, *known.laidOut);
    }
}

// The device top-left corner of a text whose reference point is `device`, moved `along` its
// direction (for its place across: left, centre, right) and across it as the context's vertical
// alignment asks (top, baseline, bottom), turned with the font.
QPoint AlignedTopLeft(HDC dc, int ascent, int descent, QPoint device, int along)
{
    int across = 0;
    const UINT v = dc->textAlign & TA_BASELINE;
    if (v == TA_BASELINE)
        across = -ascent;
    else if (v == TA_BOTTOM)
        across = -(ascent + descent);
    const int escapement = EscapementOf(dc);
    if (escapement == 0)
        return device + QPoint(along, across);
    const double turn = escapement / 10.0 * M_PI / 180.0;
    return device + QPoint(int(std::lround(along * std::cos(turn) + across * std::sin(turn))),
                           int(std::lround(-along * std::sin(turn) + across * std::cos(turn))));
}

QPoint AlignedTopLeft(HDC dc, const CachedFont& cached, QPoint device, int along)
{
    return AlignedTopLeft(dc, cached.ascent, cached.descent, device, along);
}

// How far along its direction a text `width` wide starts from its reference point, for the
// context's place across (left, centre, right).
int AlongForAlignment(HDC dc, int width)
{
    const UINT h = dc->textAlign & TA_CENTER;
    return h == TA_CENTER ? -width / 2 : h == TA_RIGHT ? -width : 0;
}

// Characters of a text placed one by one (each at its own advance), drawn as one run of glyphs of
// the font's own face: each character's glyph, and in an opaque background mode its cell, where
// drawing it alone puts them (a text of thousands of characters was drawn as thousands of texts,
// each set up, shaped and drawn on its own). A character that needs more than its face's glyph
// (one the face lacks, a mark, a control or format character, half of a pair, a script whose
// letters take forms by their neighbours) is left to be drawn alone, and so is every character
// where that could change what shows: a raster operation other than a plain copy, underlined
// or struck-out fonts, a recording context, and, with an opaque background, a text holding
// any such character (the cells are filled before the glyphs go on).
class PlacedRun {
public:
    // `shown`: the characters (their places in `text`) that are to be drawn; only those are looked at.
    PlacedRun(HDC dc, const QString& text, const std::vector<UINT>& shown) : dc_(dc), text_(text)
    {
        QPainter* p = dc->Painter();
        if (shown.empty() || dc->Recorder || !p || !p->device() || dc->rop2 != R2_COPYPEN)
            return;
        cached_ = &CachedFontOf((dc->font ? dc->font : static_cast<HFONT>(GetStockObject(SYSTEM_FONT)))->font);
        const QFont& font = cached_->font;
        if (font.underline() || font.strikeOut() || !cached_->Face().isValid())
            return;
        std::vector<QChar> chars(shown.size());
        for (size_t k = 0; k < shown.size(); ++k)
            chars[k] = text.at(qsizetype(shown[k]));
        glyphs_.resize(shown.size());
        int n = int(glyphs_.size());
        if (!cached_->face.glyphIndexesForChars(chars.data(), int(chars.size()), glyphs_.data(), &n) ||
            n != int(chars.size()))
            return;
        for (size_t k = 0; k < chars.size(); ++k)
            if (!Plain(chars[k]))
                glyphs_[k] = 0;
        opaque_ = dc->bkMode == OPAQUE;
        if (opaque_ && std::find(glyphs_.begin(), glyphs_.end(), 0u) != glyphs_.end())
            return;
        ready_ = true;
    }
    // Takes the k-th character shown (at `index` in the text), its text's reference point at x, y
    // (logical); false where it is to be drawn alone.
    bool Add(size_t k, UINT index, int x, int y)
    {
        if (!ready_ || glyphs_[k] == 0)
            return false;
        at_.push_back({index, glyphs_[k], AlignedTopLeft(dc_, *cached_, dc_->ToDevice(x, y), 0)});
        return true;
    }
    void Draw()
    {
        if (at_.empty() || !Begin(dc_))
            return;
        QPainter* p = dc_->Painter();
        p->setCompositionMode(QPainter::CompositionMode_SourceOver);
        const int escapement = EscapementOf(dc_);
        // the characters' corners in the frame of the first one, turned with the font
        QTransform frame;
        frame.translate(at_.front().topLeft.x(), at_.front().topLeft.y());
        if (escapement != 0)
            frame.rotate(-escapement / 10.0);
        const QTransform back = frame.inverted();
        const QPointF origin = QPointF(at_.front().topLeft);
        const auto local = [&](QPoint topLeft) {
            return escapement != 0 ? back.map(QPointF(topLeft)) : QPointF(topLeft) - origin;
        };
        p->setTransform(frame);
        if (opaque_) {
            // each character's cell, its advance wide; upright cells that meet on a line are
            // filled as one
            const QColor paper = EffectiveColor(dc_, dc_->bkColor);
            const int height = cached_->ascent + cached_->descent;
            QRect cells;
            for (const Placed& c : at_) {
                const QPointF corner = local(c.topLeft);
                const int advance = cached_->Advance(text_.at(qsizetype(c.index)));
                if (escapement != 0) {
                    p->fillRect(QRectF(corner, QSizeF(advance, height)), paper);
                    continue;
                }
                const QRect cell(corner.toPoint(), QSize(advance, height));
                if (!cells.isEmpty() && cell.top() == cells.top() && cell.left() <= cells.right() + 1 &&
                    cell.right() + 1 >= cells.left()) {
                    cells = cells.united(cell);
                    continue;
                }
                if (!cells.isEmpty())
                    p->fillRect(cells, paper);
                cells = cell;
            }
            if (!cells.isEmpty())
                p->fillRect(cells, paper);
        }
        // a text drawn upright is laid out on its exact baseline, a turned one on the rounded one
        const double ascent = escapement == 0 ? cached_->exactAscent : double(cached_->ascent);
        // (in runs of a few dozen glyphs, the budget of a play read between them: thousands of
        // characters may stand on the page at once, each a large glyph filled as an outline)
        p->setFont(cached_->font);
        p->setPen(EffectiveColor(dc_, dc_->textColor));
        constexpr size_t kGlyphsARun = 32;
        for (size_t from = 0; from < at_.size(); from += kGlyphsARun) {
            if (from > 0 && DrawingWorkSpent())
                break;
            QList<quint32> indexes;
            QList<QPointF> places;
            for (size_t k = from; k < std::min(at_.size(), from + kGlyphsARun); ++k) {
                indexes.push_back(at_[k].glyph);
                places.push_back(local(at_[k].topLeft) + QPointF(0, ascent));
            }
            QGlyphRun run;
            run.setRawFont(cached_->face);
            run.setGlyphIndexes(indexes);
            run.setPositions(places);
            p->drawGlyphRun(QPointF(0, 0), run);
        }
        p->setTransform(QTransform());
    }

private:
    // A character drawn alone shows its face's glyph for it as it is.
    static bool Plain(QChar c)
    {
        if (c.isSurrogate())
            return false;
        switch (c.category()) {
        case QChar::Mark_NonSpacing: case QChar::Mark_SpacingCombining: case QChar::Mark_Enclosing:
        case QChar::Other_Control: case QChar::Other_Format: case QChar::Other_Surrogate:
        case QChar::Other_PrivateUse: case QChar::Other_NotAssigned: case QChar::Separator_Line:
        case QChar::Separator_Paragraph:
            return false;
        default:
            break;
        }
        const QChar::Script script = c.script();
        return script == QChar::Script_Common || script == QChar::Script_Latin || script == QChar::Script_Greek ||
               script == QChar::Script_Cyrillic;
    }
    struct Placed {
        UINT index;
        quint32 glyph;
        QPoint topLeft;
    };
    HDC dc_;
    const QString& text_;
    CachedFont* cached_ = nullptr;
    std::vector<quint32> glyphs_;
    std::vector<Placed> at_;
    bool ready_ = false, opaque_ = false;
};

// The place the current position takes after a text drawn from `x` (logical) with the advances
// summing to `total` (logical, along the text): past its end where the text starts there, before
// its start where it ends there (right-aligned), and where it was for a centred text.
int PositionAfterText(UINT align, long long x, double total)
{
    double after = double(x);
    if ((align & TA_CENTER) == TA_LEFT)
        after += total;
    else if ((align & TA_CENTER) == TA_RIGHT)
        after -= total;
    return int(std::clamp(after, -double(0x3FFFFFFF), double(0x3FFFFFFF)));
}

// Draws a text at x, y from its font's file (FileFace), as TextOutQ draws it in the toolkit's
// font: false, nothing done, where it is not drawn so.
bool TextOutFromFontFile(HDC dc, int x, int y, const QString& text)
{
    const LOGFONT& font = (dc->font ? dc->font : static_cast<HFONT>(GetStockObject(SYSTEM_FONT)))->font;
    // (a text turned by a quarter or half turn: the turn maps its glyphs' places exactly, as the
    // toolkit's layout maps them)
    if (EscapementOf(dc) % 900 != 0)
        return false;
    std::vector<int> each;
    int height = 0;
    if (!TextFromFontFile(font, text, each, height))
        return false;
    const FileFace* face = FileFaceOf(font);
    if (!face)
        return false;
    const QList<quint32> glyphs = face->raw.glyphIndexesForString(text);
    if (glyphs.size() != text.size() || glyphs.contains(0u))
        return false;
    long long total = 0;
    for (const int a : each)
        total += a;
    const int width = int(total); // (at most the largest int: MeasureFromFontFile)
    if (dc->textAlign & TA_UPDATECP) {
        x = dc->current.x;
        y = dc->current.y;
    }
    QPoint topLeft = AlignedTopLeft(dc, face->ascent, face->descent, dc->ToDevice(x, y), AlongForAlignment(dc, width));
    if (dc->textAlign & TA_UPDATECP)
        dc->current.x = PositionAfterText(dc->textAlign, x, width);
    if (!Begin(dc))
        return true;
    // the glyphs one after the other at their advances, on the baseline where the toolkit puts it:
    // a font's rounded ascent below the top for a turned text (PaintText), the exact one for an
    // upright text laid out as a line (PaintLaidOutText)
    const int escapement = EscapementOf(dc);
    QList<QPointF> positions(text.size());
    const double baseline = escapement != 0 ? 0.0 : face->exactAscent;
    long long along_text = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        positions[i] = QPointF(double(along_text), baseline);
        along_text += each[size_t(i)];
    }
    QGlyphRun run;
    run.setRawFont(face->raw);
    run.setGlyphIndexes(glyphs);
    run.setPositions(positions);
    QPainter* p = dc->Painter();
    const QPainter::CompositionMode mode =
        dc->rop2 == R2_COPYPEN ? QPainter::CompositionMode_SourceOver : ModeOf(dc->rop2);
    const QRect cell(QPoint(0, 0), QSize(width, face->ascent + face->descent));
    if (escapement != 0) {
        p->setCompositionMode(mode);
        QTransform t;
        t.translate(topLeft.x(), topLeft.y());
        t.rotate(-escapement / 10.0);
        p->setTransform(t);
        if (dc->bkMode == OPAQUE)
            p->fillRect(cell, EffectiveColor(dc, dc->bkColor));
        p->setPen(EffectiveColor(dc, dc->textColor));
        p->drawGlyphRun(QPointF(0, face->ascent), run);
        p->setTransform(QTransform());
        return true;
    }
    if (dc->bkMode == OPAQUE) {
        p->setCompositionMode(mode);
        p->setTransform(QTransform());
        p->fillRect(cell.translated(topLeft), EffectiveColor(dc, dc->bkColor));
    }
    p->setCompositionMode(mode);
    if (!p->transform().isIdentity())
        p->setTransform(QTransform());
    p->setPen(EffectiveColor(dc, dc->textColor));
    p->drawGlyphRun(QPointF(topLeft), run);
    return true;
}

// Draws a text at x, y as the context's alignment places it; `recordText` is the text as a recording
// context keeps it (made from `text` where it is not given).
BOOL TextOutQ(HDC dc, int x, int y, const QString& text, const String* recordText = nullptr)
{
    QUELM_META_CALL(dc, Text(dc, x, y, 0, nullptr, std::u16string(reinterpret_cast<const char16_t*>(text.utf16()), size_t(text.size())), nullptr));
    if (!dc)
        return FALSE;
    if (dc->Recorder) {
        TGdiRecord rec = dc->MakeRecord("TextOut");
        rec.Rect = RECT{x, y, x, y};
        rec.Text = recordText ? *recordText : FromQString(text);
        rec.PenColor = dc->textColor;
        dc->Record(std::move(rec));
    }
    // (a context that draws nowhere and keeps no position needs no measure: no font is set up)
    if (!dc->Painter() && !(dc->textAlign & TA_UPDATECP) && !PlainPaths())
        return TRUE;
    if (TextOutFromFontFile(dc, x, y, text))
        return TRUE;
    CachedFont& cached = CachedFontOf((dc->font ? dc->font : static_cast<HFONT>(GetStockObject(SYSTEM_FONT)))->font);
    const QFont& font = cached.font;
    const QFontMetrics fm(font);
    // one character of a text placed character by character is measured without shaping
    const bool oneCharacter = text.size() == 1 && !text.at(0).isSurrogate();
    // (measured only where the alignment or the current position needs it: a measure shapes the text)
    const UINT h = dc->textAlign & TA_CENTER;
    const int width = h != TA_LEFT || (dc->textAlign & TA_UPDATECP)
                          ? (oneCharacter ? cached.Advance(text.at(0)) : fm.horizontalAdvance(text))
                          : 0;
    if (dc->textAlign & TA_UPDATECP) {
        x = dc->current.x;
        y = dc->current.y;
    }
    const QPoint d = AlignedTopLeft(dc, cached, dc->ToDevice(x, y), AlongForAlignment(dc, width));
    if (dc->textAlign & TA_UPDATECP)
        dc->current.x = PositionAfterText(dc->textAlign, x, width);
    if (!Begin(dc))
        return TRUE;
    // An upright text is drawn as the font's entry laid it out the first time
    // (a text placed character by character draws each character again and again, in the same
    // few fonts): no shaping for each drawing.
    if (EscapementOf(dc) != 0)
        return PaintText(dc, font, text, d, EscapementOf(dc)), TRUE;
    if (dc->bkMode == OPAQUE) {
        // the background as PaintText fills it
        QPainter* p = dc->Painter();
        p->setCompositionMode(dc->rop2 == R2_COPYPEN ? QPainter::CompositionMode_SourceOver : ModeOf(dc->rop2));
        p->setTransform(QTransform());
        const int advance = oneCharacter ? cached.Advance(text.at(0)) : fm.horizontalAdvance(text);
        p->fillRect(QRect(d, QSize(advance, cached.ascent + cached.descent)), EffectiveColor(dc, dc->bkColor));
    }
    PaintLaidOutText(dc, cached, text, d);
    return TRUE;
}

} // namespace

BOOL TextOut(HDC dc, int x, int y, const char* text, int count)
{
    const String s = text ? String(text, count < 0 ? std::strlen(text) : size_t(count)) : String();
    return TextOutQ(dc, x, y, ToQString(s), &s);
}

BOOL TextOutW(HDC dc, int x, int y, const char16_t* text, int count)
{
    return TextOutQ(dc, x, y, WideTextOf(text, count));
}

namespace {

// The device rectangle a text is clipped to while it draws (empty: none).
thread_local QRect narrowedText;

// A text clipped to its rectangle within the context's clip. On a painter, the painter's clip
// is narrowed to the rectangle for the text and widened back after it (a saved painter state):
// the context's clip stays as it was, so the painter keeps the clip it was given, however
// intricate (a text clipped inside a clip of thousands of rectangles built that clip again for
// every text, seconds for a few thousand texts). Elsewhere the context's clip is narrowed.
class NarrowedTextClip {
public:
    NarrowedTextClip(DeviceContext* dc, const RECT* rect) : dc_(dc)
    {
        if (!rect)
            return;
        const QRect device = dc->ToDevice(*rect);
        if (dc->Painter() && !dc->Recorder && Begin(dc)) {
            painter_ = dc->Painter();
            applied_ = appliedClip;
            painter_->save();
            painter_->setClipRect(device, applied_.clipped ? Qt::IntersectClip : Qt::ReplaceClip);
            narrowedText = device;
            return;
        }
        hadClip_ = dc->hasClip;
        oldClip_ = dc->clip;
        narrowedContext_ = true;
        IntersectClipRect(dc, rect->left, rect->top, rect->right, rect->bottom);
    }
    ~NarrowedTextClip()
    {
        if (painter_) {
            painter_->restore();
            narrowedText = QRect();
            // a clip given to the painter while the text drew was undone with it
            if (appliedClip.painter != applied_.painter || appliedClip.clipped != applied_.clipped ||
                !(appliedClip.region == applied_.region))
                ForgetAppliedClip();
        } else if (narrowedContext_) {
            dc_->hasClip = hadClip_;
            dc_->clip = oldClip_;
        }
    }
    NarrowedTextClip(const NarrowedTextClip&) = delete;
    NarrowedTextClip& operator=(const NarrowedTextClip&) = delete;

private:
    DeviceContext* dc_;
    QPainter* painter_ = nullptr;
    AppliedClip applied_;
    bool narrowedContext_ = false, hadClip_ = false;
    QRegion oldClip_;
};

// Whether a text holds letters that the writing system lays out beyond placing each on its own:
// written right to left (reordered for display) or taking forms by their neighbours.
bool NeedsLayout(const QString& text)
{
    for (const QChar c : text) {
        const QChar::Direction d = c.direction();
        if (d == QChar::DirR || d == QChar::DirAL || d == QChar::DirRLE || d == QChar::DirRLO || d == QChar::DirRLI)
            return true;
        const QChar::Script script = c.script();
        if ((script >= QChar::Script_Hebrew && script <= QChar::Script_Myanmar) || script == QChar::Script_Khmer ||
            script == QChar::Script_Mongolian)
            return true;
    }
    return false;
}

// Whether a text is laid out as a line by the writing system's rules: it holds letters that need
// it (NeedsLayout) or its line reads right to left as a whole (a bracket or colon at its end then
// stands at the other end).
bool LaidOutAsLine(const QString& text, bool rtlReading)
{
    return rtlReading || NeedsLayout(text);
}

// A text longer than a line of any page is not laid out (placed character by character, cut to
// the device).
constexpr qsizetype kLongestLaidOut = 4096;
// A longer text read right to left or joined is drawn whole, shaped by the toolkit, up to this
// length (a million characters take a second and a hundred megabytes; sixteen million passed 1 GB
// and ended the program): a longer one is placed as a text that needs no layout.
constexpr qsizetype kLongestShapedWhole = qsizetype(1) << 20;

// Each character's own advance in the font, as a text too long to lay out is placed (a pair of
// surrogates' on its first half, 0 on the second).
void LongTextAdvances(CachedFont& cached, const QString& q, int* each)
{
    const QFontMetrics fm(cached.font);
    for (qsizetype i = 0; i < q.size(); ++i) {
        if (q.at(i).isHighSurrogate() && i + 1 < q.size() && q.at(i + 1).isLowSurrogate()) {
            each[i] = fm.horizontalAdvance(q.mid(i, 2));
            each[++i] = 0;
        } else {
            each[i] = cached.Advance(q.at(i));
        }
    }
}

// A line of text laid out once by the toolkit as the writing system lays it out (split into runs
// by the bidirectional algorithm, the paragraph read left to right, or right to left as a whole
// with `rtlReading`; each run shaped as a whole), and its clusters: the graphemes in the order the
// text gives them, joined where one glyph stands for several (a ligature), a grapheme without a
// glyph of its own (a format character) with the one before it.
class LineClusters {
public:
    struct Cluster {
        qsizetype start = 0, length = 0;
        QList<QGlyphRun> runs; // its glyphs where the line's layout puts them
        double left = 0, right = 0; // the box of their advances in the line
        bool rightToLeft = false;
    };
    LineClusters(const QFont& font, const QString& q, bool rtlReading) : layout_(q, font)
    {
        if (q.isEmpty() || q.size() > kLongestLaidOut)
            return;
        QTextOption option;
        option.setWrapMode(QTextOption::NoWrap);
        option.setTextDirection(rtlReading ? Qt::RightToLeft : Qt::LeftToRight);
        layout_.setTextOption(option);
        layout_.setCacheEnabled(true);
        layout_.beginLayout();
        QTextLine line = layout_.createLine();
        if (!line.isValid()) {
            layout_.endLayout();
            return;
        }
        line.setNumColumns(int(q.size()));
        layout_.endLayout();
        line.setPosition(QPointF(0, 0));
        const auto glyphsOf = [&](qsizetype from, qsizetype count) {
            QList<QGlyphRun> runs = layout_.glyphRuns(int(from), int(count));
            runs.removeIf([](const QGlyphRun& r) { return r.glyphIndexes().isEmpty(); });
            return runs;
        };
        const auto sharesGlyph = [](const QList<QGlyphRun>& one, const QList<QGlyphRun>& other) {
            for (const QGlyphRun& a : one)
                for (const QGlyphRun& b : other)
                    for (qsizetype i = 0; i < a.glyphIndexes().size(); ++i)
                        for (qsizetype j = 0; j < b.glyphIndexes().size(); ++j)
                            if (a.glyphIndexes().at(i) == b.glyphIndexes().at(j) && a.positions().at(i) == b.positions().at(j))
                                return true;
            return false;
        };
        QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, q);
        qsizetype from = 0;
        while (from < q.size()) {
            qsizetype to = graphemes.toNextBoundary();
            if (to <= from || to > q.size())
                to = q.size();
            QList<QGlyphRun> runs = glyphsOf(from, to - from);
            if (runs.isEmpty()) {
                if (!clusters.empty())
                    clusters.back().length = to - clusters.back().start;
            } else if (!clusters.empty() && sharesGlyph(runs, clusters.back().runs)) {
                Cluster& c = clusters.back();
                c.length = to - c.start;
                c.runs = glyphsOf(c.start, c.length);
            } else {
                Cluster c;
                c.start = clusters.empty() ? 0 : from; // (the first takes those without glyphs before it)
                c.length = to - c.start;
                c.runs = std::move(runs);
                clusters.push_back(std::move(c));
            }
            from = to;
        }
        if (!clusters.empty())
            clusters.back().length = q.size() - clusters.back().start; // (and the last those after it)
        for (Cluster& c : clusters) {
            c.left = std::numeric_limits<double>::max();
            c.right = std::numeric_limits<double>::lowest();
            for (const QGlyphRun& run : c.runs) {
                c.rightToLeft = run.isRightToLeft();
                const QList<QPointF> advances = run.rawFont().advancesForGlyphIndexes(run.glyphIndexes());
                for (qsizetype i = 0; i < run.positions().size(); ++i) {
                    const double at = run.positions().at(i).x(), advance = i < advances.size() ? advances.at(i).x() : 0;
                    c.left = std::min(c.left, at);
                    c.right = std::max(c.right, at + advance);
                }
            }
        }
        // the order the layout shows them in: by their boxes, left to right (a box of no width, as a
        // mark's, comes in its run's reading order among those at its place)
        shown.resize(clusters.size());
        for (size_t i = 0; i < shown.size(); ++i)
            shown[i] = i;
        std::stable_sort(shown.begin(), shown.end(), [&](size_t a, size_t b) {
            const double ca = clusters[a].left + clusters[a].right, cb = clusters[b].left + clusters[b].right;
            if (ca != cb)
                return ca < cb;
            return clusters[a].rightToLeft ? a > b : a < b;
        });
    }
    LineClusters(const LineClusters&) = delete;
    LineClusters& operator=(const LineClusters&) = delete;

    // Each character's advance as the line sets it: a cluster's width (its glyphs' advances) on its
    // first character, 0 on the others; whole units, rounded along the line so that no rounding adds
    // up. False where the line was not laid out.
    bool Advances(int* each) const
    {
        if (clusters.empty())
            return false;
        double sum = 0;
        long long before = 0;
        for (const Cluster& c : clusters) {
            sum += std::max(0.0, c.right - c.left);
            const long long at = std::llround(std::min(sum, 1e9));
            each[c.start] = int(at - before);
            for (qsizetype i = c.start + 1; i < c.start + c.length; ++i)
                each[i] = 0;
            before = at;
        }
        return true;
    }

    std::vector<Cluster> clusters; // in the order the text stores them
    std::vector<size_t> shown;     // their indexes in the order the line shows them, left to right

private:
    QTextLayout layout_;
};

// Draws a text given an advance for each character as the writing system lays such a text out:
// the line laid out once (LineClusters), each cluster's cell as wide as the advances of its
// characters, and the cells so made set side by side in the order the layout shows the clusters,
// from the reference point on. A cluster stands at the edge of its cell where its run starts
// reading: the left in a run read left to right, the right in one read right to left (an advance
// wider than the glyph leaves its room after the glyph, in the reading direction). `rtlReading`
// lays out the line right to left as a whole. False where the text is not drawn this way.
// `laidOut`: the line's layout where it was made already.
bool DrawClusters(HDC dc, int x, int y, const QString& q, const int* dx, bool rtlReading,
                  const LineClusters* laidOut = nullptr)
{
    QPainter* painter = dc->Painter();
    if (dc->Recorder || !painter || !painter->device() || q.isEmpty() || q.size() > kLongestLaidOut)
        return false;
    CachedFont& cached = CachedFontOf(dc);
    std::optional<LineClusters> made;
    if (!laidOut)
        laidOut = &made.emplace(cached.font, q, rtlReading);
    const LineClusters& line = *laidOut;
    if (line.clusters.empty())
        return false;
    std::vector<long long> widths(line.clusters.size()); // the sums of their characters' advances
    long long total = 0;
    for (size_t k = 0; k < widths.size(); ++k) {
        const LineClusters::Cluster& c = line.clusters[k];
        for (qsizetype i = c.start; i < c.start + c.length; ++i)
            widths[k] += dx[i];
        total += widths[k];
    }
    const UINT align = dc->textAlign;
    if (align & TA_UPDATECP) {
        x = dc->current.x;
        y = dc->current.y;
    }
    long long start = 0;
    if ((align & TA_CENTER) == TA_CENTER)
        start = -total / 2;
    else if ((align & TA_CENTER) == TA_RIGHT)
        start = -total;
    // the advances are logical units along the text's direction; the clusters' places in pixels
    const double scale = dc->mapMode == MM_TEXT ? 1.0 : double(dc->viewportExt.cx) / dc->windowExt.cx;
    if (align & TA_UPDATECP)
        dc->current.x = PositionAfterText(align, x, double(total));
    if (!Begin(dc))
        return true;
    const int escapement = EscapementOf(dc);
    const QPoint topLeft = AlignedTopLeft(dc, cached, dc->ToDevice(x, y), 0);
    QTransform frame;
    frame.translate(topLeft.x(), topLeft.y());
    if (escapement != 0)
        frame.rotate(-escapement / 10.0);
    painter->setTransform(frame);
    painter->setFont(cached.font);
    if (dc->bkMode == OPAQUE)
        painter->fillRect(QRectF(QPointF(double(start) * scale, 0), QSizeF(double(total) * std::abs(scale), cached.ascent + cached.descent)),
                          EffectiveColor(dc, dc->bkColor));
    painter->setPen(EffectiveColor(dc, dc->textColor));
    long long along = start;
    for (size_t k : line.shown) {
        const LineClusters::Cluster& c = line.clusters[k];
        const double a = double(along) * scale, b = double(along + widths[k]) * scale;
        const double shift = c.rightToLeft ? std::max(a, b) - c.right : std::min(a, b) - c.left;
        for (const QGlyphRun& run : c.runs)
            painter->drawGlyphRun(QPointF(shift, 0), run);
        along += widths[k];
    }
    painter->setTransform(QTransform());
    return true;
}

} // namespace

BOOL ExtTextOut(HDC dc, int x, int y, UINT options, const RECT* rect, const char* text, UINT count, const int* dx)
{
    QUELM_META_CALL(dc, Text(dc, x, y, options, rect, [&] { const QString q = TextOf(text, text ? int(count) : 0); return std::u16string(reinterpret_cast<const char16_t*>(q.utf16()), size_t(q.size())); }(), dx));
    if (!dc)
        return FALSE;
    (void)dx;
    if (rect && (options & ETO_OPAQUE)) {
        TGdiRecord rec = dc->MakeRecord("ExtTextOutOpaque");
        rec.Rect = *rect;
        rec.BrushColor = dc->bkColor;
        dc->Record(rec);
        if (Begin(dc))
            dc->Painter()->fillRect(dc->ToDevice(*rect), EffectiveColor(dc, dc->bkColor));
    }
    if (!text || count == 0)
        return TRUE;
    const NarrowedTextClip narrowed(dc, rect && (options & ETO_CLIPPED) ? rect : nullptr);
    return TextOut(dc, x, y, text, int(count));
}

BOOL ExtTextOutW(HDC dc, int x, int y, UINT options, const RECT* rect, const char16_t* text, UINT count,
                 const int* dx)
{
    QUELM_META_CALL(dc, Text(dc, x, y, options, rect, std::u16string(text ? text : u"", text ? count : 0), dx));
    if (!dc)
        return FALSE;
    if (rect && (options & ETO_OPAQUE) && Begin(dc))
        dc->Painter()->fillRect(dc->ToDevice(*rect), EffectiveColor(dc, dc->bkColor));
    if (!text || count == 0)
        return TRUE;
    const QString q = QString::fromUtf16(text, qsizetype(count));
    const NarrowedTextClip narrowed(dc, rect && (options & ETO_CLIPPED) ? rect : nullptr);
    const bool rtlReading = (options & ETO_RTLREADING) != 0;
    // A text laid out as a line and given no advances takes those of its line's layout: drawn as
    // a text with those advances is (one layout for both).
    std::vector<int> advances;
    std::optional<LineClusters> line;
    if (!dx && LaidOutAsLine(q, rtlReading) && dc->Painter() && !dc->Recorder && q.size() <= kLongestLaidOut) {
        advances.resize(count);
        if (line.emplace(CachedFontOf(dc).font, q, rtlReading).Advances(advances.data()))
            dx = advances.data();
    }
    // A text longer than any line laid out, of characters that need no layout, is placed character
    // by character from their own advances, cut to the device (shaped as a whole, a million
    // characters took a second and a hundred megabytes, to show a few hundred of them). One read
    // right to left or joined is drawn whole: placed so, its letters stood in the order stored,
    // unjoined, a line mirrored), up to kLongestShapedWhole characters.
    if (!dx && q.size() > kLongestLaidOut && (q.size() > kLongestShapedWhole || !LaidOutAsLine(q, rtlReading)) &&
        dc->Painter() && !dc->Recorder) {
        advances.resize(count);
        LongTextAdvances(CachedFontOf(dc), q, advances.data());
        dx = advances.data();
    }
    BOOL ok = TRUE;
    if (!dx) {
        ok = TextOutQ(dc, x, y, q);
    } else if (!LaidOutAsLine(q, rtlReading) || !DrawClusters(dc, x, y, q, dx, rtlReading, line ? &*line : nullptr)) {
        // Each character starts at the sum of the advances before it, along the text's
        // direction; the alignment applies to the whole run.
        long long total = 0;
        for (UINT i = 0; i < count; ++i)
            total += dx[i];
        const UINT align = dc->textAlign;
        if (align & TA_UPDATECP) {
            x = dc->current.x;
            y = dc->current.y;
        }
        const double angle = EscapementOf(dc) / 10.0 * M_PI / 180.0;
        const double ux = std::cos(angle), uy = -std::sin(angle);
        double shift = 0;
        if ((align & TA_CENTER) == TA_CENTER)
            shift = -double(total) / 2;
        else if ((align & TA_CENTER) == TA_RIGHT)
            shift = -double(total);
        dc->textAlign = align & TA_BASELINE;
        // positions in floating point, kept inside the coordinate space (advances may be huge)
        const auto place = [](double v) { return int(std::clamp(v, -double(0x3FFFFFFF), double(0x3FFFFFFF))); };
        // A character placed far beyond what the device shows is passed over (a text of a million
        // characters shows a few hundred of them): the margin holds any glyph of the font, turned
        // any way. A recording context keeps every character.
        QPainter* painter = dc->Painter();
        const bool cut = !dc->Recorder && painter && painter->device();
        QRect shown;
        if (cut) {
            const QFontMetrics fm(FontOf(dc));
            const int reach = 2 * (fm.height() + fm.maxWidth()) + 2;
            shown = QRect(0, 0, painter->device()->width(), painter->device()->height());
            if (dc->hasClip)
                shown = shown.intersected(dc->clip.boundingRect());
            if (!narrowedText.isEmpty())
                shown = shown.intersected(narrowedText);
            shown.adjust(-reach, -reach, reach, reach);
        }
        double along = shift;
        std::vector<UINT> drawn;
        std::vector<QPoint> places;
        for (UINT i = 0; i < count; ++i) {
            if (i % 65536 == 65535 && DrawingWorkSpent())
                break;
            const int cx = place(std::round(double(x) + along * ux));
            const int cy = place(std::round(double(y) + along * uy));
            along += dx[i];
            if (cut && !shown.contains(dc->ToDevice(cx, cy)))
                continue;
            drawn.push_back(i);
            places.push_back(QPoint(cx, cy));
        }
        // (each character drawn alone costs a text's setting up: the budget read between them)
        PlacedRun run(dc, q, drawn);
        for (size_t k = 0; k < drawn.size() && ok; ++k)
            if (k % 256 == 255 && DrawingWorkSpent())
                break;
            else if (!run.Add(k, drawn[k], places[k].x(), places[k].y()))
                ok = TextOutQ(dc, places[k].x(), places[k].y(), q.mid(qsizetype(drawn[k]), 1));
        run.Draw();
        dc->textAlign = align;
        if (align & TA_UPDATECP)
            dc->current.x = PositionAfterText(align, x, double(total));
    }
    return ok;
}

namespace {
// The width of a text asked for by its extent: a short one is kept with the font's texts (a grid
// asks for the same few on every paint), a long one only measured.
int ExtentWidth(CachedFont& cached, const QString& s)
{
    return s.size() <= 256 ? cached.Width(s) : QFontMetrics(cached.font).horizontalAdvance(s);
}
} // namespace

namespace {
// Whether the toolkit measures the texts of a context (else they may come from the font files).
bool ToolkitMeasures(HDC dc)
{
    return dc->Painter() || QGuiApplication::instance() || PlainPaths();
}
} // namespace

bool MeasuredWithoutToolkit(HDC dc, const char16_t* text, size_t count, SIZE* size, int* each)
{
    if (!dc || ToolkitMeasures(dc))
        return false;
    const HFONT f = dc->font ? dc->font : static_cast<HFONT>(GetStockObject(SYSTEM_FONT));
    int width = 0, height = 0;
    if (!MeasureFromFontFile(f->font, text, count, &width, &height, each))
        return false;
    *size = SIZE{width, height};
    return true;
}

BOOL GetTextExtentPoint32(HDC dc, const char* text, int count, SIZE* size)
{
    if (!dc || !size)
        return FALSE;
    if (!ToolkitMeasures(dc))
        if (const QString q = TextOf(text, count);
            MeasuredWithoutToolkit(dc, reinterpret_cast<const char16_t*>(q.utf16()), size_t(q.size()), size))
            return TRUE;
    if (ExtentFromFontFile(dc, TextOf(text, count), size))
        return TRUE;
    CachedFont& cached = CachedFontOf(dc);
    *size = SIZE{ExtentWidth(cached, TextOf(text, count)), cached.ascent + cached.descent};
    return TRUE;
}

BOOL GetPlainTextWidth(HDC dc, const char16_t* text, int count, int* width)
{
    if (!dc || !width || !text || PlainPaths())
        return FALSE;
    if (!ToolkitMeasures(dc))
        return FALSE;
    CachedFont& cached = CachedFontOf(dc);
    const QString q = WideTextOf(text, count);
    // (the face's placing is shown by a first layout: a plain text measured lays it out)
    if (cached.plainPattern.isEmpty())
        cached.Width(q);
    return !cached.plainPattern.isEmpty() && cached.PlacedPlainly(q, *width);
}

BOOL GetPlainTextAdvances(HDC dc, const char16_t* text, int count, int* each)
{
    int width = 0;
    if (!each || count <= 0 || !GetPlainTextWidth(dc, text, count, &width))
        return FALSE;
    // (a plain text's glyphs are each a whole number of pixels wide)
    CachedFont& cached = CachedFontOf(dc);
    for (int i = 0; i < count; ++i)
        each[i] = int(cached.GlyphOf(QChar(text[i])).advance >> 6);
    return TRUE;
}

BOOL GetTextLineAdvances(HDC dc, const char16_t* text, int count, UINT options, int* each)
{
    if (!dc || !text || count <= 0 || !each || count > kLongestLaidOut || !ToolkitMeasures(dc))
        return FALSE;
    const QString q = QString::fromUtf16(text, count);
    const bool rtlReading = (options & ETO_RTLREADING) != 0;
    if (!LaidOutAsLine(q, rtlReading))
        return FALSE;
    return LineClusters(CachedFontOf(dc).font, q, rtlReading).Advances(each) ? TRUE : FALSE;
}

BOOL GetLongTextAdvances(HDC dc, const char16_t* text, int count, int* each)
{
    if (!dc || !text || count <= kLongestLaidOut || !each || !ToolkitMeasures(dc))
        return FALSE;
    LongTextAdvances(CachedFontOf(dc), QString::fromUtf16(text, count), each);
    return TRUE;
}

BOOL GetTextLineCells(HDC dc, const char16_t* text, int count, UINT options, const int* advances, long long* start)
{
    if (!dc || !text || count <= 0 || !advances || !start || count > kLongestLaidOut || !ToolkitMeasures(dc))
        return FALSE;
    const QString q = QString::fromUtf16(text, count);
    const bool rtlReading = (options & ETO_RTLREADING) != 0;
    if (!LaidOutAsLine(q, rtlReading))
        return FALSE;
    const LineClusters line(CachedFontOf(dc).font, q, rtlReading);
    if (line.clusters.empty())
        return FALSE;
    long long along = 0;
    for (size_t k : line.shown) {
        const LineClusters::Cluster& c = line.clusters[k];
        long long width = 0;
        for (qsizetype i = c.start; i < c.start + c.length; ++i) {
            start[i] = along;
            width += advances[i];
        }
        along += width;
    }
    return TRUE;
}

BOOL GetTextExtentPoint32W(HDC dc, const char16_t* text, int count, SIZE* size)
{
    if (!dc || !size)
        return FALSE;
    if (!ToolkitMeasures(dc))
        if (const QString q = WideTextOf(text, count);
            MeasuredWithoutToolkit(dc, reinterpret_cast<const char16_t*>(q.utf16()), size_t(q.size()), size))
            return TRUE;
    if (ExtentFromFontFile(dc, WideTextOf(text, count), size))
        return TRUE;
    CachedFont& cached = CachedFontOf(dc);
    *size = SIZE{ExtentWidth(cached, WideTextOf(text, count)), cached.ascent + cached.descent};
    return TRUE;
}

BOOL GetTextMetrics(HDC dc, TEXTMETRIC* tm)
{
    if (!dc || !tm)
        return FALSE;
    const QFont font = FontOf(dc);
    const QFontMetrics fm(font);
    *tm = TEXTMETRIC{};
    tm->tmAscent = fm.ascent();
    tm->tmDescent = fm.descent();
    tm->tmHeight = fm.ascent() + fm.descent();
    tm->tmInternalLeading = std::max(0, int(tm->tmHeight) - font.pixelSize());
    tm->tmExternalLeading = std::max(0, fm.leading());
    tm->tmAveCharWidth = fm.averageCharWidth();
    tm->tmMaxCharWidth = fm.maxWidth();
    tm->tmWeight = dc->font ? dc->font->font.lfWeight : FW_NORMAL;
    tm->tmItalic = font.italic();
    tm->tmUnderlined = font.underline();
    tm->tmStruckOut = font.strikeOut();
    return TRUE;
}

int GetTextFace(HDC dc, int count, char* name)
{
    if (!dc || !dc->font)
        return 0;
    const String face = dc->font->font.lfFaceName;
    if (name && count > 0) {
        std::strncpy(name, face.c_str(), size_t(count - 1));
        name[count - 1] = 0;
    }
    return int(face.size()) + 1;
}

namespace {

// A paragraph laid out as one line whose layout is plain: its glyphs and its characters' places.
struct PlacedParagraph {
    CharacterPlaces places;
    QGlyphRun run;
    // The glyphs of its characters [from, from + count) as laying them out alone places them.
    QGlyphRun Part(qsizetype from, qsizetype count) const
    {
        QGlyphRun part = run;
        part.setGlyphIndexes(run.glyphIndexes().mid(from, count));
        QList<QPointF> positions(count);
        // (constFirst: a non-const access would copy the whole paragraph's places for each line)
        const double y = run.positions().constFirst().y();
        for (qsizetype i = 0; i < count; ++i)
            positions[i] = QPointF(double(places.x[size_t(from + i)] - places.x[size_t(from)]) / 64, y);
        part.setPositions(positions);
        return part;
    }
};

struct TextLine {
    QString text;
    int underline = -1; // index of the prefixed character
    int inkAbove = -1;  // where known, how far its ink may reach above its baseline
    bool hidden = false; // below the clipped box: neither fitted nor drawn
    // Where the line is a part of a plain paragraph (as it was cut from it): the paragraph, the
    // line's place in it and its width.
    std::shared_ptr<const PlacedParagraph> paragraph;
    qsizetype start = 0;
    int width = -1;
    // Makes the line a text of its own (where its text changes).
    void Unplace()
    {
        paragraph.reset();
        width = -1;
    }
};

// Removes '&' prefixes: "&&" → '&', "&x" → 'x' with its index noted.
TextLine StripPrefix(const QString& s, UINT format)
{
    TextLine line;
    if (format & DT_NOPREFIX) {
        line.text = s;
        return line;
    }
    for (int i = 0; i < s.size(); ++i) {
        if (s[i] == '&' && i + 1 < s.size()) {
            ++i;
            if (s[i] != '&' && !(format & DT_HIDEPREFIX))
                line.underline = int(line.text.size());
        } else if (s[i] == '&') {
            continue;
        }
        line.text += s[i];
    }
    return line;
}

QString ExpandTabs(const QString& s, const QFontMetrics& fm, int tabWidth)
{
    if (!s.contains('\t') || tabWidth <= 0)
        return s;
    // The width so far grows by the run since the last tab and the spaces put in for it, so each
    // character is measured once (measuring the whole text at every tab took minutes for long texts).
    QString out;
    out.reserve(s.size());
    const int space = std::max(1, fm.horizontalAdvance(QLatin1Char(' ')));
    int x = 0;
    qsizetype run = 0; // where the run since the last tab begins in out
    for (const QChar c : s) {
        if (c != '\t') {
            out += c;
            continue;
        }
        x += fm.horizontalAdvance(QStringView(out).mid(run).toString());
        const int next = (x / tabWidth + 1) * tabWidth;
        const int spaces = (next - x + space - 1) / space;
        out.append(QString(spaces, QLatin1Char(' ')));
        x += spaces * space;
        run = out.size();
    }
    return out;
}

int LineWidth(const QFontMetrics& fm, const QString& s, int tabWidth)
{
    if (!activeFont || (tabWidth > 0 && s.contains('\t')))
        return fm.horizontalAdvance(ExpandTabs(s, fm, tabWidth));
    return activeFont->Width(s);
}

// The largest k in [0, n] for which fits(k) holds, where fits holds from 0 up to some k and not
// after it (a prefix grows no narrower as it gets longer): doubling steps from the start, then
// halving, so that about 2 log2(k) prefixes are measured, none much longer than the answer (a cell
// of a million characters costs what its visible part costs).
template <class Fits>
int LongestFitting(int n, const Fits& fits)
{
    int good = 0;
    int bad = n + 1;
    for (int probe = std::min(n, 16);; probe = std::min(n, probe * 2)) {
        if (!fits(probe)) {
            bad = probe;
            break;
        }
        good = probe;
        if (probe == n)
            return n;
    }
    while (bad - good > 1) {
        const int mid = good + (bad - good) / 2;
        if (fits(mid))
            good = mid;
        else
            bad = mid;
    }
    return good;
}

// The first k characters of s, one fewer where the k-th would split a surrogate pair.
QString WholeCharacters(const QString& s, int k)
{
    if (k > 0 && k < s.size() && s[k - 1].isHighSurrogate() && s[k].isLowSurrogate())
        --k;
    return s.left(k);
}

// Whether every prefix LongestFitting would measure fits: the first one that does not decides
// (LongestFitting then ends below n whatever it measures after it).
bool FitsWhole(const QFontMetrics& fm, const QString& s, int width, int tabWidth)
{
    const int n = int(s.size());
    const auto fits = [&](int k) { return LineWidth(fm, WholeCharacters(s, k), tabWidth) <= width; };
    if (PlainPaths())
        return LongestFitting(n, fits) == n;
    for (int probe = std::min(n, 16);; probe = std::min(n, probe * 2)) {
        if (!fits(probe))
            return false;
        if (probe == n)
            return true;
    }
}

// LongestFitting started from a guess at the answer: where fits holds at the guess and not one
// past it, or not at the guess and at the one before, two measurements find it; otherwise the
// search runs from the start.
template <class Fits>
int LongestFittingNear(int n, int guess, const Fits& fits)
{
    guess = std::clamp(guess, 0, n);
    if (fits(guess)) {
        if (guess == n || !fits(guess + 1))
            return guess;
    } else if (guess > 0 && fits(guess - 1)) {
        return guess - 1;
    }
    return LongestFitting(n, fits);
}

QString EndEllipsis(const QFontMetrics& fm, const QString& s, int width, int tabWidth)
{
    if (FitsWhole(fm, s, width, tabWidth))
        return s;
    const auto fits = [&](int k) { return k == 0 || LineWidth(fm, WholeCharacters(s, k) + "...", tabWidth) <= width; };
    const int n = int(s.size());
    if (!activeFont || (tabWidth > 0 && s.contains('\t')))
        return WholeCharacters(s, LongestFitting(n, fits)) + "...";
    // the guess: as many characters as fit by their advances one by one, the dots after them
    int x = 3 * activeFont->Advance(QLatin1Char('.')), guess = 0;
    while (guess < n && x + activeFont->Advance(s[guess]) <= width)
        x += activeFont->Advance(s[guess++]);
    return WholeCharacters(s, LongestFittingNear(n, guess, fits)) + "...";
}

QString WordEllipsis(const QFontMetrics& fm, const QString& s, int width, int tabWidth)
{
    if (FitsWhole(fm, s, width, tabWidth))
        return s;
    // the text up to one of its blanks (after the first character), the longest that fits
    std::vector<int> blanks;
    for (int i = 1; i < int(s.size()); ++i)
        if (s[i] == ' ')
            blanks.push_back(i);
    const int words = LongestFitting(int(blanks.size()), [&](int k) {
        return k == 0 || LineWidth(fm, s.left(blanks[size_t(k - 1)]) + "...", tabWidth) <= width;
    });
    if (words == 0)
        return EndEllipsis(fm, s, width, tabWidth);
    return s.left(blanks[size_t(words - 1)]) + "...";
}

QString PathEllipsis(const QFontMetrics& fm, const QString& s, int width, int tabWidth)
{
    if (FitsWhole(fm, s, width, tabWidth))
        return s;
    const int slash = int(std::max(s.lastIndexOf('\\'), s.lastIndexOf('/')));
    if (slash < 0)
        return EndEllipsis(fm, s, width, tabWidth);
    const QString tail = s.mid(slash);
    // a last part wider than the box keeps nothing before it (and is not measured whole again)
    if (!FitsWhole(fm, "..." + tail, width, tabWidth))
        return "..." + tail;
    const int kept = LongestFitting(slash, [&](int k) {
        return k == 0 || LineWidth(fm, WholeCharacters(s, k) + "..." + tail, tabWidth) <= width;
    });
    return WholeCharacters(s, kept) + "..." + tail;
}

// Breaks one paragraph into lines that fit `width` at blanks; a word wider than the width
// stays whole on its own line. With the places of the paragraph's characters the widths come from
// them, and `widths` gets each line's.
std::vector<QString> WrapParagraph(const QFontMetrics& fm, const QString& paragraph, int width, int tabWidth,
                                   const CharacterPlaces* places = nullptr, std::vector<int>* widths = nullptr,
                                   std::vector<int>* starts = nullptr)
{
    std::vector<QString> lines;
    // a line is the paragraph from lineStart to the word that would not fit, less its blanks at
    // the end
    int lineStart = 0;
    const auto lineEnds = [&](int end) {
        while (end > lineStart && paragraph[end - 1] == ' ')
            --end;
        lines.push_back(paragraph.mid(lineStart, end - lineStart));
        if (places && widths)
            widths->push_back(places->Width(lineStart, end));
        if (starts)
            starts->push_back(lineStart);
    };
    int i = 0;
    const int n = int(paragraph.size());
    while (i < n) {
        int j = i;
        while (j < n && paragraph[j] != ' ')
            ++j;
        int k = j;
        while (k < n && paragraph[k] == ' ')
            ++k;
        // the line so far with the word [i, j): a line that holds a word or blanks already ends
        // before a word that makes it too wide
        if (i > lineStart && (places ? places->Width(lineStart, j)
                                     : LineWidth(fm, paragraph.mid(lineStart, j - lineStart), tabWidth)) > width) {
            lineEnds(i);
            lineStart = i;
        }
        i = k;
    }
    lineEnds(n);
    return lines;
}

// The lines of a text as DrawText breaks it: at its line breaks (unless DT_SINGLELINE), within
// `boxWidth` at its words (DT_WORDBREAK), each without its accelerator prefix.
std::vector<TextLine> TextLinesOf(const QString& text, UINT format, const QFontMetrics& fm, int boxWidth, int tabWidth)
{
    std::vector<QString> paragraphs;
    if (format & DT_SINGLELINE) {
        paragraphs.push_back(text);
    } else if (!text.contains(u'\n') && !text.contains(u'\r')) {
        paragraphs.push_back(text);
    } else {
        QString t = text;
        t.replace("\r\n", "\n");
        t.replace('\r', '\n');
        for (const QString& p : t.split('\n'))
            paragraphs.push_back(p);
        if (paragraphs.size() > 1 && paragraphs.back().isEmpty())
            paragraphs.pop_back(); // a final line break adds no line
    }
    std::vector<TextLine> lines;
    for (const QString& paragraph : paragraphs) {
        const TextLine stripped = StripPrefix(paragraph, format);
        if ((format & DT_WORDBREAK) && !(format & DT_SINGLELINE)) {
            // A paragraph of several words is laid out once: where its layout is plain, its lines'
            // widths come from its characters' places and its lines are drawn in its glyphs (each
            // line measured alone was laid out again, as a wrap measures the line so far at every
            // word, and once more to be drawn)
            std::shared_ptr<PlacedParagraph> placed;
            if (activeFont && !PlainPaths() && stripped.text.indexOf(' ', 1) > 0 &&
                CachedFont::ShapesAsOneLine(stripped.text)) {
                // (one whose letters no rule of the face acts on is placed glyph by glyph)
                placed = std::make_shared<PlacedParagraph>();
                if (!PlacedWithoutLayout(*activeFont, stripped.text, placed->places, placed->run)) {
                    int wholeWidth = 0;
                    QList<QGlyphRun> runs;
                    LayOutLine(*activeFont, stripped.text, wholeWidth, runs, &placed->places);
                    if (!placed->places.x.empty()) {
                        placed->run = runs.front();
                    } else {
                        // (its layout is kept as CachedFont::Shaped keeps it: its width where it
                        // is measured whole and its glyphs where it is drawn on one line; a note
                        // of a few words with a ligature was laid out here and again to be drawn)
                        placed.reset();
                        CachedFont::Text& known = activeFont->Entry(stripped.text);
                        if (!known.shaped) {
                            known.width = wholeWidth;
                            known.runs = std::move(runs);
                            known.shaped = true;
                        }
                    }
                }
            }
            std::vector<int> widths, starts;
            const std::vector<QString> wrapped = WrapParagraph(fm, stripped.text, boxWidth, tabWidth,
                                                               placed ? &placed->places : nullptr, &widths, &starts);
            int offset = 0;
            for (size_t m = 0; m < wrapped.size(); ++m) {
                const QString& l = wrapped[m];
                TextLine line{l, -1};
                if (placed) {
                    line.width = widths[m];
                    line.inkAbove = placed->places.inkAbove;
                    line.paragraph = placed;
                    line.start = starts[m];
                }
                const int start = int(stripped.text.indexOf(l, offset));
                if (stripped.underline >= 0 && start >= 0 && stripped.underline >= start &&
                    stripped.underline < start + l.size())
                    line.underline = stripped.underline - start;
                if (start >= 0)
                    offset = start + int(l.size());
                lines.push_back(line);
            }
        } else {
            lines.push_back(stripped);
        }
    }
    return lines;
}

// Each line cut to `boxWidth` with an ellipsis as the format asks, its tabs expanded (`shape`:
// the lines are drawn without an opaque background).
void FitTextLines(std::vector<TextLine>& lines, CachedFont& cached, const QFontMetrics& fm, UINT format, int boxWidth,
                  int tabWidth, bool shape)
{
    for (TextLine& line : lines) {
        if (line.hidden)
            continue;
        // a line that will be drawn laid out is shaped once: its width for the ellipsis, its
        // glyphs for the drawing (a long one is measured only as far as it shows, not shaped whole)
        // a line of a plain paragraph known to fit keeps its text (its prefixes are no wider than
        // it) and is drawn in the paragraph's glyphs
        if (line.paragraph && line.width <= boxWidth)
            continue;
        if (line.paragraph) // (its width for the ellipsis)
            cached.Entry(line.text).width = line.width;
        else if (shape && !(format & (DT_CALCRECT | DT_PREFIXONLY)) && line.underline < 0 && line.text.size() <= 256)
            cached.Shaped(line.text);
        const QString before = line.text;
        if (format & DT_END_ELLIPSIS)
            line.text = EndEllipsis(fm, line.text, boxWidth, tabWidth);
        else if (format & DT_WORD_ELLIPSIS)
            line.text = WordEllipsis(fm, line.text, boxWidth, tabWidth);
        else if (format & DT_PATH_ELLIPSIS)
            line.text = PathEllipsis(fm, line.text, boxWidth, tabWidth);
        if (line.text != before && line.underline >= line.text.size() - 3)
            line.underline = -1;
        line.text = ExpandTabs(line.text, fm, tabWidth);
        if (line.text != before)
            line.Unplace();
    }
}

// On a metafile context each drawn line becomes one text record at its top-left corner,
// clipped to the rectangle unless DT_NOCLIP; the context's own text alignment does not apply.
// An accelerator's underline is a rectangle filled in the text colour (DT_PREFIXONLY: only it).
template <class LineLeft>
void SendTextLines(HDC dc, const std::vector<TextLine>& lines, const LineLeft& lineLeft, const QFontMetrics& fm,
                   const RECT* rect, UINT format, int top, int lineHeight)
{
    IGdiMetaSink* sink = dc->MetaSink;
    const UINT align = dc->textAlign;
    dc->textAlign = TA_LEFT | TA_TOP;
    const UINT options = (format & DT_NOCLIP) ? 0 : ETO_CLIPPED;
    int y = top;
    for (const TextLine& line : lines) {
        if (!line.text.isEmpty() && !(format & DT_PREFIXONLY))
            sink->Text(dc, lineLeft(line), y, options, rect, line.text.toStdU16String(), nullptr);
        QRect underline = UnderlineBox(fm, line.text, line.underline, QPoint(lineLeft(line), y));
        if (!(format & DT_NOCLIP))
            underline &= QRect(QPoint(rect->left, rect->top), QPoint(rect->right - 1, rect->bottom - 1));
        if (!underline.isEmpty()) {
            HBRUSH ink = CreateSolidBrush(dc->textColor);
            sink->FillRect(dc, QRectToRect(underline), ink);
            DeleteObject(ink);
        }
        y += lineHeight;
    }
    dc->textAlign = align;
}

// The lines drawn on the context's painter, one under the other from `top`, clipped to the
// rectangle unless DT_NOCLIP.
template <class LineLeft>
void PaintTextLines(HDC dc, std::vector<TextLine> lines, const LineLeft& lineLeft, CachedFont& cached,
                    const QFontMetrics& fm, const RECT* rect, UINT format, int top, int lineHeight, int boxWidth)
{
    QPainter* p = dc->Painter();
    if (!(format & DT_NOCLIP)) {
        const QRect box = dc->ToDevice(*rect);
        p->setClipRect(box, p->hasClipping() ? Qt::IntersectClip : Qt::ReplaceClip);
        ForgetAppliedClip();
    }
    int y = top;
    for (TextLine line : lines) {
        if (line.hidden) {
            y += lineHeight;
            continue;
        }
        // A long line from the left edge of a clipped box is drawn as far as it shows.
        if (!(format & (DT_NOCLIP | DT_CENTER | DT_RIGHT)) && line.text.size() > 256) {
            const int n = int(line.text.size());
            const int fits = LongestFitting(n, [&](int k) { return LineWidth(fm, WholeCharacters(line.text, k), 0) <= boxWidth; });
            line.text = WholeCharacters(line.text, std::min(n, fits + 2));
            if (line.underline >= line.text.size())
                line.underline = -1;
            line.Unplace();
        }
        if (format & DT_PREFIXONLY) {
            const QRect underline = UnderlineBox(fm, line.text, line.underline, dc->ToDevice(lineLeft(line), y));
            if (!underline.isEmpty())
                p->fillRect(underline, EffectiveColor(dc, dc->textColor));
        } else if (line.underline < 0) {
            const QPoint at = dc->ToDevice(lineLeft(line), y);
            if (dc->bkMode == OPAQUE) {
                // the background as PaintText fills it, measured once for the text
                const bool oneCharacter = line.text.size() == 1 && !line.text.at(0).isSurrogate();
                const int advance = oneCharacter  ? cached.Advance(line.text.at(0))
                                    : line.paragraph ? line.width
                                                     : cached.Width(line.text);
                p->setCompositionMode(dc->rop2 == R2_COPYPEN ? QPainter::CompositionMode_SourceOver
                                                             : ModeOf(dc->rop2));
                p->setTransform(QTransform());
                p->fillRect(QRect(at, QSize(advance, cached.ascent + cached.descent)),
                            EffectiveColor(dc, dc->bkColor));
            }
            if (line.paragraph && !line.text.isEmpty()) {
                const QGlyphRun glyphs = line.paragraph->Part(line.start, line.text.size());
                PaintLaidOutText(dc, cached, line.text, at, &glyphs);
            } else if (!line.paragraph) {
                PaintLaidOutText(dc, cached, line.text, at);
            }
        } else {
            PaintText(dc, cached.font, line.text, dc->ToDevice(lineLeft(line), y), 0, line.underline);
        }
        y += lineHeight;
    }
}

int DrawTextQ(HDC dc, const QString& text, const String& recordText, RECT* rect, UINT format, DRAWTEXTPARAMS* params)
{
    if (!dc || !rect)
        return 0;
    TGdiRecord rec = dc->MakeRecord((format & DT_CALCRECT) ? "DrawTextCalc" : "DrawText");
    rec.Rect = *rect;
    if (dc->Recorder)
        rec.Text = recordText;
    rec.Flags = format;
    rec.PenColor = dc->textColor;

    HFONT fontObject = dc->font ? dc->font : static_cast<HFONT>(GetStockObject(SYSTEM_FONT));
    CachedFont& cached = CachedFontOf(fontObject->font);
    const QFont& font = cached.font;
    const QFontMetrics fm(font);
    struct ActiveWidths {
        CachedFont* saved = activeFont;
        explicit ActiveWidths(CachedFont* font) { activeFont = font; }
        ~ActiveWidths() { activeFont = saved; }
    } measuring(&cached);
    int tabChars = 8;
    if (format & DT_TABSTOP)
        tabChars = int((format >> 8) & 0xFF);
    if (params && params->iTabLength > 0)
        tabChars = params->iTabLength;
    const int tabWidth = (format & DT_EXPANDTABS) ? std::max(1, tabChars) * std::max(1, fm.averageCharWidth()) : 0;
    const int leftMargin = params ? params->iLeftMargin : 0;
    const int rightMargin = params ? params->iRightMargin : 0;
    const int lineHeight = fm.ascent() + fm.descent() + ((format & DT_EXTERNALLEADING) ? std::max(0, fm.leading()) : 0);
    const int left = rect->left + leftMargin;
    const int right = rect->right - rightMargin;
    const int boxWidth = std::max(0, right - left);

    std::vector<TextLine> lines = TextLinesOf(text, format, fm, boxWidth, tabWidth);
    // Lines whose ink lies wholly below the clipped box are neither fitted nor drawn (a cell of one
    // line showed the first line of a long wrapped text, and every other was laid out and drawn);
    // on an opaque background each line's cell shows as well.
    if (!(format & (DT_SINGLELINE | DT_CALCRECT | DT_NOCLIP)) && !dc->Recorder && !dc->MetaSink &&
        dc->mapMode == MM_TEXT && dc->bkMode != OPAQUE && !PlainPaths()) {
        const int boxBottom = dc->ToDevice(*rect).bottom();
        cached.Face(); // (with the baseline's exact place)
        for (size_t i = 0; i < lines.size(); ++i) {
            const int lineTop = dc->ToDevice(left, rect->top + lineHeight * int(i)).y();
            // the highest row its ink may reach: its glyphs' boxes over the baseline's row, and a
            // row more to be safe
            const int inkTop = int(std::floor(lineTop + cached.exactAscent)) - lines[i].inkAbove - 1;
            lines[i].hidden = lines[i].inkAbove >= 0 && inkTop > boxBottom;
        }
    }
    // (a line drawn laid out is shaped once for its width and its glyphs, on any background)
    FitTextLines(lines, cached, fm, format, boxWidth, tabWidth, dc->bkMode != OPAQUE || !PlainPaths());
    if (dc->Recorder)
        for (const TextLine& line : lines)
            rec.Lines.push_back(FromQString(line.text));
    dc->Record(rec);
    const int totalHeight = lineHeight * int(lines.size());
    int maxWidth = 0; // needed only to measure
    if (format & DT_CALCRECT)
        for (const TextLine& line : lines)
            maxWidth = std::max(maxWidth, line.paragraph ? line.width : LineWidth(fm, line.text, 0));

    if (format & DT_CALCRECT) {
        // as wide as the widest line: narrower than the given width when the text needs less,
        // wider when a word breaks no further
        rect->right = left + maxWidth + rightMargin;
        rect->bottom = rect->top + totalHeight;
        if (params)
            params->uiLengthDrawn = UINT(text.size());
        return totalHeight;
    }

    int top = rect->top;
    if (format & DT_SINGLELINE) {
        if (format & DT_VCENTER)
            top = rect->top + (rect->bottom - rect->top - lineHeight) / 2;
        else if (format & DT_BOTTOM)
            top = rect->bottom - lineHeight;
    }
    const auto lineLeft = [&](const TextLine& line) {
        const int w = !(format & (DT_CENTER | DT_RIGHT)) ? 0 : line.paragraph ? line.width : LineWidth(fm, line.text, 0);
        if (format & DT_CENTER)
            return left + (boxWidth - w) / 2;
        if (format & DT_RIGHT)
            return right - w;
        return left;
    };
    if (dc->MetaSink)
        SendTextLines(dc, lines, lineLeft, fm, rect, format, top, lineHeight);
    const MetaSinkPause metaPause(dc);
    if (Begin(dc))
        PaintTextLines(dc, std::move(lines), lineLeft, cached, fm, rect, format, top, lineHeight, boxWidth);
    if (params)
        params->uiLengthDrawn = UINT(text.size());
    if (format & DT_SINGLELINE && (format & (DT_VCENTER | DT_BOTTOM)))
        return top - rect->top + totalHeight;
    return totalHeight;
}

} // namespace

int DrawText(HDC dc, const char* text, int count, RECT* rect, UINT format)
{
    const String s = text ? String(text, count < 0 ? std::strlen(text) : size_t(count)) : String();
    return DrawTextQ(dc, ToQString(s), s, rect, format, nullptr);
}

int DrawTextEx(HDC dc, const char* text, int count, RECT* rect, UINT format, DRAWTEXTPARAMS* params)
{
    const String s = text ? String(text, count < 0 ? std::strlen(text) : size_t(count)) : String();
    return DrawTextQ(dc, ToQString(s), s, rect, format, params);
}

int DrawText(HDC dc, const String& text, RECT* rect, UINT format)
{
    return DrawTextQ(dc, ToQString(text), text, rect, format, nullptr);
}

int DrawTextW(HDC dc, const char16_t* text, int count, RECT* rect, UINT format)
{
    const QString q = WideTextOf(text, count);
    return DrawTextQ(dc, q, FromQString(q), rect, format, nullptr);
}

