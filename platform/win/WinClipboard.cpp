/*
 * Emulates the Windows global-memory and clipboard calls on top of Qt's clipboard. Memory blocks
 * live in a map keyed by their handle, and a mutex guards that map. Data set by a caller is copied
 * into a QMimeData and published through Qt, while data read back is copied into a fresh block or
 * bitmap that the clipboard owns. Setting, getting, emptying and enumerating work only between
 * OpenClipboard and CloseClipboard; asking whether a format is available, or counting formats,
 * needs no open clipboard. Owned blocks and bitmaps outlive the close and are released by the next
 * EmptyClipboard.
 */
#include "platform/win/WinClipboard.h"
#include "platform/win/WinImageBudget.h"

#include "platform/win/WinBitmap.h"
#include "platform/rtl/SysUtils.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QPointer>
#include <QWidget>
#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

// ---------------------------------------------------------------- global memory

namespace {

// One global-memory allocation, whose own address serves as its handle. After creation `bytes` is
// never resized, so a pointer from GlobalLock stays good until the block is erased.
// `clipboardOwned` makes GlobalFree refuse the block.
struct GlobalBlock {
    std::vector<char> bytes;
    int locks = 0;
    bool clipboardOwned = false;
};

std::mutex& BlockMutex()
{
    static std::mutex m;
    return m;
}

// Callers hold BlockMutex() while they touch the map. The map owns the blocks, so erasing an entry
// frees its memory.
std::map<HGLOBAL, std::unique_ptr<GlobalBlock>>& Blocks()
{
    static std::map<HGLOBAL, std::unique_ptr<GlobalBlock>> blocks;
    return blocks;
}

// The caller must already hold BlockMutex(), and must keep it while using the returned pointer,
// since another thread could erase the block. An unknown or null handle gives null.
GlobalBlock* FindBlock(HGLOBAL memory)
{
    const auto it = Blocks().find(memory);
    return it == Blocks().end() ? nullptr : it->second.get();
}

// Takes the mutex itself, which is not recursive, so it must not be called with the lock held.
HGLOBAL NewBlock(const char* data, size_t size, bool clipboardOwned)
{
    auto block = std::make_unique<GlobalBlock>();
    block->bytes.assign(data, data + size);
    block->clipboardOwned = clipboardOwned;
    // The handle is read before the move, because `block` is null afterwards.
    HGLOBAL handle = block.get();
    std::lock_guard lock(BlockMutex());
    Blocks().emplace(handle, std::move(block));
    return handle;
}

// Frees the block even when it is marked as clipboard-owned, which GlobalFree will not do; erasing
// an unknown handle does nothing. Like NewBlock it locks the mutex itself.
void ReleaseBlock(HGLOBAL memory)
{
    std::lock_guard lock(BlockMutex());
    Blocks().erase(memory);
}

} // namespace

HGLOBAL GlobalAlloc(UINT, SIZE_T bytes)
{
    // Every block starts zeroed: GMEM_ZEROINIT or not, a block never shows stale bytes.
    auto block = std::make_unique<GlobalBlock>();
    // A failed allocation becomes a null handle, the failure value of this API, instead of an
    // exception passing through the caller.
    try {
        block->bytes.assign(bytes, '\0');
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    HGLOBAL handle = block.get();
    std::lock_guard lock(BlockMutex());
    Blocks().emplace(handle, std::move(block));
    return handle;
}

void* GlobalLock(HGLOBAL memory)
{
    std::lock_guard lock(BlockMutex());
    GlobalBlock* block = FindBlock(memory);
    if (!block)
        return nullptr;
    ++block->locks;
    // A zero-sized block still has an address while locked.
    return block->bytes.empty() ? static_cast<void*>(block) : block->bytes.data();
}

// TRUE means the block is still locked. After two locks the first unlock returns TRUE and the
// second FALSE; a further one, or an unknown handle, also returns FALSE and leaves the count at
// zero.
BOOL GlobalUnlock(HGLOBAL memory)
{
    std::lock_guard lock(BlockMutex());
    GlobalBlock* block = FindBlock(memory);
    if (!block || block->locks == 0)
        return FALSE;
    return --block->locks > 0 ? TRUE : FALSE;
}

SIZE_T GlobalSize(HGLOBAL memory)
{
    std::lock_guard lock(BlockMutex());
    GlobalBlock* block = FindBlock(memory);
    return block ? block->bytes.size() : 0;
}

// Null signals success, and the handle itself comes back when nothing was freed: for an unknown
// handle, or for a block handed to or given out by the clipboard.
HGLOBAL GlobalFree(HGLOBAL memory)
{
    if (!memory)
        return nullptr;
    std::lock_guard lock(BlockMutex());
    GlobalBlock* block = FindBlock(memory);
    if (!block || block->clipboardOwned)
        return memory;
    Blocks().erase(memory);
    return nullptr;
}

int GlobalBlockCount()
{
    std::lock_guard lock(BlockMutex());
    return static_cast<int>(Blocks().size());
}

// ---------------------------------------------------------------- clipboard

namespace {

constexpr UINT kFirstRegistered = 0xC000;

// `openedWithWindow` is kept beside `openWindow` because a QPointer turns null when its widget
// dies; without the flag, a dead window would look like an open made with no window.
struct ClipboardState {
    bool open = false;
    QPointer<QWidget> openWindow;
    bool openedWithWindow = false;
    QPointer<QWidget> owner;
    std::vector<String> names; // registered formats, id = kFirstRegistered + index
    std::vector<HGLOBAL> handedOut; // blocks the clipboard owns (set or given out)
    std::vector<HBITMAP> bitmaps;   // bitmaps the clipboard owns (set or given out)
    // The bitmaps still owned when the program ends go with it.
    ~ClipboardState()
    {
        // Only bitmaps need this loop, since the blocks in `handedOut` are owned by the map in
        // Blocks().
        for (HBITMAP bitmap : bitmaps)
            DeleteObject(bitmap);
    }
};

ClipboardState& State()
{
    static ClipboardState state;
    return state;
}

// Null when no application object exists or it is not a GUI one, so callers must be ready to do
// without a clipboard.
QClipboard* QtClipboard()
{
    return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) ? QGuiApplication::clipboard() : nullptr;
}

// The blocks the clipboard owns go when its content changes.
void DropOwnedBlocks()
{
    for (HGLOBAL handle : State().handedOut)
        ReleaseBlock(handle);
    State().handedOut.clear();
    for (HBITMAP bitmap : State().bitmaps)
        DeleteObject(bitmap);
    State().bitmaps.clear();
}

// Rich text and HTML use their standard MIME types, so they can be exchanged with other programs.
// Any other name is carried as a parameter of a private type, which keeps differently named
// formats apart.
QString MimeOfRegistered(const String& name)
{
    if (CompareText(name, "Rich Text Format") == 0)
        return "text/rtf";
    if (CompareText(name, "HTML Format") == 0)
        return "text/html";
    return "application/x-quelm-clipboard;format=\"" + ToQString(name) + "\"";
}

// The MIME type of a format; empty for formats that have none.
QString MimeOfFormat(UINT format)
{
    if (format == CF_TEXT || format == CF_UNICODETEXT || format == CF_OEMTEXT)
        return "text/plain";
    // The lower bound is tested first because the subtraction is unsigned and would wrap. With
    // three names registered, 0xC002 gives index 2 and is accepted, while 0xC003 is not.
    if (format >= kFirstRegistered && format - kFirstRegistered < State().names.size())
        return MimeOfRegistered(State().names[format - kFirstRegistered]);
    return QString();
}

bool IsText(UINT format)
{
    return format == CF_TEXT || format == CF_UNICODETEXT || format == CF_OEMTEXT;
}

// Setting mime data on the Qt clipboard replaces everything there, so SetClipboardData starts from
// this copy to add one format beside those set earlier. The caller owns the result until it passes
// it to setMimeData.
QMimeData* CopyOfCurrent()
{
    auto* copy = new QMimeData;
    QClipboard* clipboard = QtClipboard();
    if (!clipboard)
        return copy;
    if (const QMimeData* current = clipboard->mimeData()) {
        for (const QString& mime : current->formats())
            copy->setData(mime, current->data(mime));
        if (current->hasText())
            copy->setText(current->text());
    }
    return copy;
}

bool OpenByCaller()
{
    return State().open;
}

} // namespace

// Opening again succeeds for the same holder: the same window, or no window both times. Opens are
// not counted, so a single CloseClipboard ends them all.
BOOL OpenClipboard(HWND owner)
{
    ClipboardState& state = State();
    // A window that was freed while it held the clipboard open lets go of it.
    if (state.open && state.openedWithWindow && !state.openWindow)
        state.open = false;
    if (state.open) {
        // Another window holding it keeps it closed to the caller.
        if (!state.openedWithWindow && !owner)
            return TRUE;
        if (state.openedWithWindow && state.openWindow && state.openWindow == owner)
            return TRUE;
        return FALSE;
    }
    state.open = true;
    state.openWindow = owner;
    state.openedWithWindow = owner != nullptr;
    return TRUE;
}

BOOL CloseClipboard()
{
    ClipboardState& state = State();
    if (!state.open)
        return FALSE;
    state.open = false;
    state.openWindow = nullptr;
    state.openedWithWindow = false;
    return TRUE;
}

// Ownership changes hands here: the window that opened the clipboard becomes the owner, or null if
// it was opened without one. Handles obtained earlier from GetClipboardData are invalid after this
// call.
BOOL EmptyClipboard()
{
    if (!OpenByCaller())
        return FALSE;
    DropOwnedBlocks();
    State().owner = State().openWindow;
    if (QClipboard* clipboard = QtClipboard())
        clipboard->setMimeData(new QMimeData);
    return TRUE;
}

// On success the clipboard owns `memory`, and the caller must no longer free it. On a null return
// ownership has not moved.
HGLOBAL SetClipboardData(UINT format, HGLOBAL memory)
{
    if (!OpenByCaller() || !memory)
        return nullptr;
    if (format == CF_BITMAP) {
        // The handle is a bitmap: the clipboard owns it from now on and offers its pixels as an image.
        auto* bitmap = static_cast<HBITMAP>(memory);
        State().bitmaps.push_back(bitmap);
        if (QClipboard* clipboard = QtClipboard()) {
            QMimeData* data = CopyOfCurrent();
            data->setImageData(bitmap->image.convertToFormat(QImage::Format_RGB32));
            clipboard->setMimeData(data);
        }
        return memory;
    }
    const QString mime = MimeOfFormat(format);
    if (mime.isEmpty())
        return nullptr;
    // The contents are copied out under the lock, and Qt is called only after it is released. The
    // block is marked as owned in the same locked section, so no GlobalFree can slip in between.
    QByteArray bytes;
    {
        std::lock_guard lock(BlockMutex());
        GlobalBlock* block = FindBlock(memory);
        if (!block)
            return nullptr;
        bytes = QByteArray(block->bytes.data(), static_cast<qsizetype>(block->bytes.size()));
        block->clipboardOwned = true;
    }
    State().handedOut.push_back(memory);
    QClipboard* clipboard = QtClipboard();
    if (!clipboard)
        return memory;
    QMimeData* data = CopyOfCurrent();
    // This case must come before the IsText test, which also accepts CF_UNICODETEXT and would read
    // the UTF-16 units as single bytes.
    if (format == CF_UNICODETEXT) {
        const auto* units = reinterpret_cast<const char16_t*>(bytes.constData());
        qsizetype n = 0;
        // Bounds the search for the terminator, so text without one is still read safely within
        // the block; a 7-byte block offers at most 3 units, and the odd byte is ignored.
        const qsizetype max = bytes.size() / 2;
        while (n < max && units[n] != 0)
            ++n;
        data->setText(QString::fromUtf16(units, n));
    } else if (IsText(format)) {
        data->setText(ToQString(String(bytes.constData(), strnlen(bytes.constData(), size_t(bytes.size())))));
    } else {
        data->setData(mime, bytes);
    }
    clipboard->setMimeData(data);
    return memory;
}

// Each successful call makes a new copy, recorded in the state and owned by the clipboard; the
// caller must not free it.
HGLOBAL GetClipboardData(UINT format)
{
    if (!OpenByCaller() || !IsClipboardFormatAvailable(format))
        return nullptr;
    QClipboard* clipboard = QtClipboard();
    const QMimeData* current = clipboard ? clipboard->mimeData() : nullptr;
    if (!current)
        return nullptr;
    if (format == CF_BITMAP) {
        auto bitmap = std::make_unique<BitmapObject>();
        // A picture offered as encoded bytes (another program's PNG, BMP...) is decoded within the
        // budget; one offered as an image object (this program's own) is taken as it stands.
        QImage image;
        bool encoded = false;
        for (const QString& type : current->formats()) {
            if (!type.startsWith("image/"))
                continue;
            // Set before decoding is tried, so the image object is used only if no "image/" type
            // is offered at all. Of several such types, the first that decodes wins.
            encoded = true;
            const QByteArray offered = current->data(type);
            std::string why;
            image = DecodeImageWithinBudget(reinterpret_cast<const std::uint8_t*>(offered.constData()),
                                            size_t(offered.size()), nullptr, &why);
            if (!image.isNull())
                break;
            ReportSkippedImage("the clipboard's " + type.toStdString(), why);
        }
        if (!encoded)
            image = qvariant_cast<QImage>(current->imageData());
        bitmap->image = image.convertToFormat(QImage::Format_RGB32);
        if (bitmap->image.isNull())
            return nullptr;
        // Recorded while the unique_ptr still holds it, so the bitmap is not leaked if the list
        // fails to grow; release() then leaves the list as its owner.
        State().bitmaps.push_back(bitmap.get());
        return static_cast<void*>(bitmap.release());
    }
    QByteArray bytes;
    if (format == CF_UNICODETEXT) {
        const QString text = current->text();
        // size() counts UTF-16 units, hence the doubling. The two zero bytes added next form the
        // terminator, so "ab" gives a block of 6 bytes.
        bytes = QByteArray(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
        bytes.append(2, '\0');
    } else if (IsText(format)) {
        const String text = FromQString(current->text());
        bytes = QByteArray(text.data(), static_cast<qsizetype>(text.size()));
        bytes.append('\0');
    } else {
        bytes = current->data(MimeOfFormat(format));
    }
    HGLOBAL handle = NewBlock(bytes.constData(), static_cast<size_t>(bytes.size()), true);
    State().handedOut.push_back(handle);
    return handle;
}

BOOL IsClipboardFormatAvailable(UINT format)
{
    QClipboard* clipboard = QtClipboard();
    const QMimeData* current = clipboard ? clipboard->mimeData() : nullptr;
    if (!current)
        return FALSE;
    if (IsText(format))
        return current->hasText() ? TRUE : FALSE;
    if (format == CF_BITMAP) {
        // an image object, or a picture in an encoded form
        const QStringList types = current->formats();
        return current->hasImage() ||
                       std::any_of(types.begin(), types.end(), [](const QString& t) { return t.startsWith("image/"); })
                   ? TRUE
                   : FALSE;
    }
    const QString mime = MimeOfFormat(format);
    return !mime.isEmpty() && current->hasFormat(mime) ? TRUE : FALSE;
}

// Names that CompareText finds equal share one id. Names are never removed, so an id, being 0xC000
// plus the index, stays valid for the whole run.
UINT RegisterClipboardFormat(const char* name)
{
    if (!name || !*name)
        return 0;
    auto& names = State().names;
    for (size_t i = 0; i < names.size(); ++i)
        if (CompareText(names[i], name) == 0)
            return kFirstRegistered + static_cast<UINT>(i);
    // Keeps ids within 16 bits: the last index allowed, 0x3FFF, gives 0xFFFF.
    if (names.size() >= 0x4000)
        return 0;
    names.emplace_back(name);
    return kFirstRegistered + static_cast<UINT>(names.size() - 1);
}

int GetClipboardFormatName(UINT format, char* name, int size)
{
    if (format < kFirstRegistered || format - kFirstRegistered >= State().names.size() || !name || size <= 0)
        return 0;
    const String& text = State().names[format - kFirstRegistered];
    // One byte is reserved for the terminator. With `size` 5, "HTML Format" is cut to "HTML" and 4
    // is returned.
    const int n = std::min(static_cast<int>(text.size()), size - 1);
    std::memcpy(name, text.data(), static_cast<size_t>(n));
    name[n] = '\0';
    return n;
}

namespace {

// Fixes the enumeration order: the three standard formats, then registered ones by id. CF_OEMTEXT
// is not listed, although IsClipboardFormatAvailable accepts it.
std::vector<UINT> AvailableFormats()
{
    std::vector<UINT> formats;
    for (UINT f : {CF_TEXT, CF_BITMAP, CF_UNICODETEXT})
        if (IsClipboardFormatAvailable(f))
            formats.push_back(f);
    for (size_t i = 0; i < State().names.size(); ++i)
        if (IsClipboardFormatAvailable(kFirstRegistered + static_cast<UINT>(i)))
            formats.push_back(kFirstRegistered + static_cast<UINT>(i));
    return formats;
}

} // namespace

int CountClipboardFormats()
{
    return static_cast<int>(AvailableFormats().size());
}

// Pass 0 to start, then the previous result; 0 marks the end. The list is rebuilt on each call, so
// a format that has disappeared meanwhile also ends the walk.
UINT EnumClipboardFormats(UINT format)
{
    if (!OpenByCaller())
        return 0;
    const std::vector<UINT> formats = AvailableFormats();
    if (format == 0)
        return formats.empty() ? 0 : formats.front();
    const auto it = std::find(formats.begin(), formats.end(), format);
    return it == formats.end() || it + 1 == formats.end() ? 0 : *(it + 1);
}

// Becomes null by itself when the owning window is destroyed, and is unaffected by CloseClipboard.
HWND GetClipboardOwner()
{
    return State().owner;
}

HWND GetOpenClipboardWindow()
{
    return State().open ? State().openWindow.data() : nullptr;
}
