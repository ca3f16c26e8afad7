// What the players of both metafile formats share around their records: the processor budget
// of a play, the release of the wide vector registers before each record, and the characters
// the glyphs of a face stand for.
#include "platform/rtl/KernelPath.h"
#include "platform/rtl/System.h"
#include "platform/win/WinEmfRecords.h"
#include "platform/win/WinMetafile.h"

#include <QFont>
#include <QHash>
#include <QMutex>
#include <QRawFont>
#include <QString>
#include <cstring>
#include <ctime>
#include <functional>
#include <vector>
#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace {

// Processor time of the program one play may take (with the helper threads of the toolkit's
// scaling); the records past it are not drawn.
thread_local double playBudgetSeconds = 6.0;

double ProcessorSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + t.tv_nsec * 1e-9;
}

// Milliseconds of the coarse monotonic clock (a few milliseconds apart): read at every record, it
// costs a memory read, where the fine clock of a virtual machine may cost a call into the kernel.
std::int64_t CoarseMilliseconds()
{
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC_COARSE, &t);
    return std::int64_t(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

} // namespace

namespace {
thread_local TPlayBudget* activeBudget = nullptr;
thread_local std::function<bool()> playYield;
thread_local bool yielding = false;
// Wall-clock milliseconds between two calls of the yield hook.
constexpr std::int64_t kYieldMilliseconds = 40;
} // namespace

TPlayBudget::TPlayBudget()
    : start_(ProcessorSeconds()), read_(CoarseMilliseconds()), yielded_(read_), outer_(activeBudget)
{
    activeBudget = this;
}

TPlayBudget::~TPlayBudget()
{
    activeBudget = outer_;
}

bool TPlayBudget::Read()
{
    if (spent_)
        return true;
    const std::int64_t now = CoarseMilliseconds();
    read_ = now;
    if (playYield && !yielding && now - yielded_ >= kYieldMilliseconds) {
        // the caller's turn (a window takes its events): the processor time it takes is not the play's
        const double before = ProcessorSeconds();
        yielding = true;
        const bool goOn = playYield();
        yielding = false;
        start_ += ProcessorSeconds() - before;
        yielded_ = CoarseMilliseconds();
        if (!goOn)
            return spent_ = stopped_ = true;
    }
    spent_ = ProcessorSeconds() - start_ > playBudgetSeconds;
    return spent_;
}

bool TPlayBudget::Spent(size_t record, bool large)
{
    // (a large record reads it once the coarse clock has moved: reading the processor time
    // calls into the kernel, and a picture of thousands of small bitmaps spent a tenth of its
    // play there)
    if (spent_)
        return true;
    if (record % 32 != 0 && CoarseMilliseconds() - read_ < (large ? 1 : 5))
        return false;
    return Read();
}

bool TPlayBudget::PieceSpent()
{
    if (spent_)
        return true;
    if (CoarseMilliseconds() - read_ < 1)
        return false;
    return Read();
}

bool DrawingWorkSpent()
{
    return activeBudget && activeBudget->PieceSpent();
}

void DrawingApproximated()
{
    if (activeBudget)
        activeBudget->Approximated();
}

void SetEnhMetaFilePlayYield(std::function<bool()> hook)
{
    playYield = std::move(hook);
}

void SetEnhMetaFilePlayBudget(double seconds)
{
    playBudgetSeconds = seconds;
}

#if defined(__x86_64__) || defined(__i386__)
namespace {
__attribute__((target("avx"))) void ClearWideRegisters()
{
    _mm256_zeroupper();
}
// (the 32-byte way of the program's one choice: a processor with those registers, not the plain
// paths, not a narrower way asked for)
const bool kWideRegisters = KernelPath() == TKernelPath::avx2;
} // namespace

void ReleaseWideRegisters()
{
    if (kWideRegisters)
        ClearWideRegisters();
}
#else
void ReleaseWideRegisters() {}
#endif

const QHash<quint32, char16_t>& GlyphCharacters(const LOGFONT& font)
{
    static QMutex lock;
    static QHash<QString, QHash<quint32, char16_t>> known;
    const QString face = ToQString(String(font.lfFaceName, strnlen(font.lfFaceName, LF_FACESIZE)));
    const bool bold = font.lfWeight >= FW_BOLD, italic = font.lfItalic != 0;
    const QString key = face.toCaseFolded() + (bold ? "|b" : "|") + (italic ? "i" : "");
    QMutexLocker hold(&lock);
    auto found = known.find(key);
    if (found != known.end())
        return *found;
    QHash<quint32, char16_t>& map = known[key];
    if (face.isEmpty())
        return map;
    BeforeFirstFont();
    QFont qfont(face);
    qfont.setPixelSize(32);
    qfont.setBold(bold);
    qfont.setItalic(italic);
    const QRawFont raw = QRawFont::fromFont(qfont);
    if (!raw.isValid() || raw.familyName().compare(face, Qt::CaseInsensitive) != 0)
        return map;
    std::vector<QChar> chars;
    for (char32_t c = 0x20; c <= 0xFFFF; ++c)
        if (c < 0xD800 || c > 0xDFFF)
            chars.push_back(QChar(char16_t(c)));
    std::vector<quint32> glyphs(chars.size());
    int count = int(glyphs.size());
    if (!raw.glyphIndexesForChars(chars.data(), int(chars.size()), glyphs.data(), &count))
        return map;
    for (size_t i = 0; i < chars.size() && i < size_t(count); ++i)
        if (glyphs[i] != 0 && !map.contains(glyphs[i]))
            map.insert(glyphs[i], chars[i].unicode());
    return map;
}

