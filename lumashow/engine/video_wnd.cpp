/*
 * Shows a movie's pictures in a child window, with title, clock and notices drawn round them, and
 * lets the user step, zoom and fill the screen. Attach prepares the picture blocks, ShowFrame and
 * the step methods exchange the picture held, and Present draws it through an off-screen surface,
 * either after a posted picture message or for WM_PAINT. The stream lock covers the stream and the
 * tag of the picture held, the picture lock the blocks and their format, the text lock the shared
 * texts. Where the stream lock is held together with another one, it is taken first.
 */
#include "engine/video_wnd.h"

#include "engine/engine_resources.h"
#include "engine/picture_fit.h"
#include "engine/stream_lock_scope.h"
#include "engine/trace_log.h"
#include "framework/gdi.h"
#include "lang/language_table.h"
#include "skin/skin_theme.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <cstring>

namespace {

// UIInfo slots of the popup menu's texts.
constexpr int kTextAmplify = 40, kTextReduce = 41, kTextEqual = 42, kTextRepeat = 50, kTextFullScreen = 51,
              kTextForward = 52, kTextBackward = 53, kTextProperty = 54, kTextAdjust = 60,
              kTextSavePlaylist = 66, kTextSnapshot = 67;

// The title box is measured against this sample when no overlay is set.
const char kTitleSample[] = "        seeking to 88:88  ";

// Minutes are not carried into hours: 3725 seconds give "62:05".
std::string MinutesSeconds(int seconds)
{
    char text[32];
    std::snprintf(text, sizeof text, "%d:%02d", seconds / 60, seconds % 60);
    return text;
}

// Measures with the font selected in dc at that moment, so a caller has to select the font it will
// draw with beforehand.
SIZE TextSize(HDC dc, const std::string& text)
{
    SIZE size = {0, 0};
    GetTextExtentPoint32A(dc, text.c_str(), static_cast<int>(text.size()), &size);
    return size;
}

// Bytes of one picture row rounded up to whole 32-bit words, times the rows.
size_t ImageBytes(const BITMAPINFOHEADER& format)
{
    // Widened to 64 bits before multiplying, so a large width cannot overflow. A 24-bit row of 5
    // pixels has 120 bits, which round up to 4 words or 16 bytes. Width and height go in without
    // their sign, because a negative height only marks rows stored top-down.
    const uint64_t rowBits = static_cast<uint64_t>(format.biBitCount) * static_cast<uint32_t>(std::abs(format.biWidth));
    const uint64_t rowBytes = (rowBits + 31) / 32 * 4;
    return static_cast<size_t>(rowBytes * static_cast<uint32_t>(std::abs(format.biHeight)));
}

}  // namespace

CVideoWnd::CVideoWnd()
{
    Construct(ProgramFolder());
}

CVideoWnd::CVideoWnd(const std::string& programFolder)
{
    Construct(programFolder);
}

// Common body of both constructors. The folder kept here is also where SaveSettings later writes
// the two switches loaded at the end.
void CVideoWnd::Construct(const std::string& programFolder)
{
    trace::NameThread("ui");
    m_programFolder = programFolder;
    // The screen size is read once; entering full screen and drawing in it both rely on these two
    // values.
    m_screenWidth = GetSystemMetrics(SM_CXSCREEN);
    m_screenHeight = GetSystemMetrics(SM_CYSCREEN);
    m_scope.Delete();
    LoadPictureFile(m_scope, (SkinFolder() + "scope.bmp").c_str(), kNoPictureBackground);
    CPlaySettings settings;
    settings.LoadSettings(m_programFolder);
    m_repeat = settings.repeat;
    m_adjust = settings.adjust;
}

CVideoWnd::~CVideoWnd()
{
    FreePicture();
}

// The table is built on the first call and shared by all instances. It links to the table of
// CStatic, and the pointer returned stays valid because the table is static.
const DispatchTable* CVideoWnd::GetDispatchTable() const
{
    static const DispatchTable table{CStatic::GetDispatchTable(),
                                     {
                                         dispatch::Message<&CVideoWnd::OnPaint>(WM_PAINT),
                                         dispatch::Message<&CVideoWnd::OnDestroy>(WM_DESTROY),
                                         dispatch::Message<&CVideoWnd::OnRButtonDown>(WM_RBUTTONDOWN),
                                         dispatch::Message<&CVideoWnd::OnSize>(WM_SIZE),
                                         dispatch::Message<&CVideoWnd::OnAttached>(kAttachedMessage),
                                         dispatch::Message<&CVideoWnd::OnPicture>(kPictureMessage),
                                         dispatch::Command<&CVideoWnd::OnZoomIn>(ID_VIDEO_ZOOM_IN),
                                         dispatch::Command<&CVideoWnd::OnZoomOut>(ID_VIDEO_ZOOM_OUT),
                                         dispatch::Command<&CVideoWnd::OnZoomEqual>(ID_VIDEO_ZOOM_EQUAL),
                                         dispatch::Command<&CVideoWnd::OnRepeat>(ID_VIDEO_REPEAT),
                                         dispatch::Command<&CVideoWnd::OnFullScreen>(ID_VIDEO_FULL_SCREEN),
                                         dispatch::Command<&CVideoWnd::OnForward1X>(ID_VIDEO_FORWARD_1X),
                                         dispatch::Command<&CVideoWnd::OnForward2X>(ID_VIDEO_FORWARD_2X),
                                         dispatch::Command<&CVideoWnd::OnForward4X>(ID_VIDEO_FORWARD_4X),
                                         dispatch::Command<&CVideoWnd::OnForward8X>(ID_VIDEO_FORWARD_8X),
                                         dispatch::Command<&CVideoWnd::OnProperty>(ID_VIDEO_PROPERTY),
                                         dispatch::Command<&CVideoWnd::OnSavePlaylist>(ID_VIDEO_SAVE_PLAYLIST),
                                         dispatch::Command<&CVideoWnd::OnAdjust>(ID_VIDEO_ADJUST),
                                         dispatch::Command<&CVideoWnd::OnSnapshot>(ID_VIDEO_SNAPSHOT),
                                     }};
    return &table;
}

// Switches to another movie, or detaches when stream is null. Detaching clears the texts, duration
// and tag but leaves the last picture, its format and the title in place, and returns false. The
// result is true even when the picture blocks could not be allocated; HasPicture tells that case
// apart.
bool CVideoWnd::Attach(CMovieStream* stream, CStreamLock* streamLock)
{
    int32_t readSize = 0;
    {
        // Locks the lock passed in, not the member, which may still be the previous movie's or
        // null.
        CStreamLockScope streamGuard(streamLock);
        m_streamLock = streamLock;
        m_stream = stream;
        // The fresh tag is not valid yet, which keeps the blank starting block from being stored
        // as a picture to step back to.
        m_shown = ShownTag();
        m_duration = 0;
        {
            // The title goes into m_attachedTitle only. ResetForMovie copies it to m_title later,
            // when the window's own state is reset.
            std::lock_guard<std::mutex> text(m_textLock);
            m_overlayMessage.clear();
            m_seekText.clear();
            if (stream)
                m_attachedTitle = stream->GetPath();
        }
        if (!stream) {
            PostAttached();
            return false;
        }
        std::lock_guard<std::mutex> picture(m_pictureLock);
        m_pictureFormat = stream->GetPictureFormat();
        // Taken before biSizeImage is overwritten below with the computed size; the block has to
        // hold whichever of the two is larger.
        readSize = static_cast<int32_t>(m_pictureFormat.biSizeImage);
        m_duration = stream->GetDuration();
        m_pictureFormat.biSizeImage = static_cast<DWORD>(ImageBytes(m_pictureFormat));
        // Pictures are read with the stream's own record size; the block is
        // never smaller than either size.
        m_pictureBytes = std::max<size_t>(m_pictureFormat.biSizeImage, static_cast<size_t>(std::max(readSize, 0)));
        m_steps.Clear();
        m_stepped = false;
        // The limit is what fits into kBehindBytes, but at most one second of pictures. If 40
        // would fit at 25 frames per second, 25 are kept; a frame rate of 0 counts as 1, and a
        // picture size of 0 keeps none.
        const size_t behind = m_pictureBytes ? kBehindBytes / m_pictureBytes : 0;
        m_steps.SetBehindLimit(std::min<size_t>(behind, static_cast<size_t>(std::max(stream->GetFramesPerSecond(), 1))));
        // The trailing parentheses zero the block, so a movie starts from blank bytes and not from
        // leftovers. The size is at least one byte even when the format gives none.
        m_picture.reset(new (std::nothrow) uint8_t[std::max<size_t>(m_pictureBytes, 1)]());
        m_backPicture.reset(new (std::nothrow) uint8_t[std::max<size_t>(m_pictureBytes, 1)]());
        // Both blocks or neither: with one missing, pictures could not be exchanged. The null
        // m_picture then makes ShowFrame and the step methods return early.
        if (!m_picture || !m_backPicture) {
            m_picture.reset();
            m_backPicture.reset();
            m_pictureBytes = 0;
        }
    }
    PostAttached();
    return true;
}

// Without a window yet nothing else can be reading the UI state: the caller
// owns it and the reset is done at once.
void CVideoWnd::PostAttached()
{
    // Attach may run on another thread. A posted message is handled on the thread that owns the
    // window, where the zoom, title and layout are used.
    if (m_hWnd)
        ::PostMessageA(m_hWnd, kAttachedMessage, 0, 0);
    else
        ResetForMovie();
}

LRESULT CVideoWnd::OnAttached(WPARAM, LPARAM)
{
    ResetForMovie();
    Invalidate(false);
    return 0;
}

void CVideoWnd::ResetForMovie()
{
    m_zoom = 1.0f;
    m_scopeTop = 0;
    {
        std::lock_guard<std::mutex> text(m_textLock);
        m_title = m_attachedTitle;
    }
    // Called after the scope above has released the text lock: LayoutTitle takes the same mutex,
    // which is not recursive.
    LayoutTitle();
}

// Returns a copy whose biSizeImage is the size computed in Attach. The record size for reading has
// to be asked from the stream itself.
BITMAPINFOHEADER CVideoWnd::GetPictureFormat() const
{
    std::lock_guard<std::mutex> picture(m_pictureLock);
    return m_pictureFormat;
}

// Exchanges only the stream pointer; unlike Attach it leaves pictures, stored steps, texts and
// duration as they are.
void CVideoWnd::SetStream(CMovieStream* stream)
{
    CStreamLockScope streamGuard(m_streamLock);
    m_stream = stream;
}

// Stores the picture being replaced and returns a block for the next read: one handed back by the
// store if there is one, otherwise a new one. The caller holds the picture lock. The result is
// null when memory runs out, and callers must cope with having no back block.
std::unique_ptr<uint8_t[]> CVideoWnd::KeepBehind(StepPicture leaving)
{
    std::unique_ptr<uint8_t[]> block = m_steps.KeepBehind(std::move(leaving));
    // A new block is read into before it is shown: it needs no clearing.
    if (!block)
        block.reset(new (std::nothrow) uint8_t[std::max<size_t>(m_pictureBytes, 1)]);
    // With 5 pictures behind, the limit drops to 4 before the second try. The lower limit lasts
    // until it is set again, as Attach does for each movie.
    if (!block && m_steps.BehindCount() > 0) {
        // No memory for another block: keep one picture fewer behind.
        m_steps.SetBehindLimit(m_steps.BehindCount() - 1);
        block.reset(new (std::nothrow) uint8_t[std::max<size_t>(m_pictureBytes, 1)]);
    }
    return block;
}

// The caller holds both the stream and the picture lock. It has already moved m_picture into the
// step store, so the member is null until the assignment here, and the picture lock keeps a paint
// from seeing that.
void CVideoWnd::ShowStepPicture(StepPicture next)
{
    m_picture = std::move(next.block);
    m_shown.second = next.second;
    m_shown.frame = next.frame;
    m_shown.valid = true;
}

// Moves one picture on. A picture that was stepped back over comes first; only when none is left
// is a new record read from the stream. On false the picture held and its tag are unchanged,
// unless the window let go of its pictures during the read.
bool CVideoWnd::StepForward()
{
    CStreamLockScope streamGuard(m_streamLock);
    if (!m_stream || !m_stream->IsRunning())
        return false;
    std::unique_ptr<uint8_t[]> block;
    {
        std::lock_guard<std::mutex> picture(m_pictureLock);
        if (!m_picture)
            return false;
        if (m_steps.HasAhead()) {
            std::unique_ptr<uint8_t[]> spare;
            ShowStepPicture(m_steps.StepAhead({std::move(m_picture), m_shown.second, m_shown.frame}, spare));
            // Fills the back block again if an earlier shortage of memory left it empty; otherwise
            // the spare is freed at the end of this branch.
            if (!m_backPicture)
                m_backPicture = std::move(spare);
        } else {
            // Moving the block into a local variable allows the read below to run without the
            // picture lock. Painting can go on meanwhile, and FreePicture cannot free the memory
            // being written.
            block = std::move(m_backPicture);
            if (!block)
                return false;
        }
    }
    if (block) {
        // The next picture the decoder delivered, out of the ring; only what
        // is decoded: an empty ring leaves the picture as it is.
        const int32_t readSize = static_cast<int32_t>(m_stream->GetPictureFormat().biSizeImage);
        int32_t second = 0, frame = 0;
        // The order of the tests matters: the record must fit the block before anything is read
        // into it, and the stream must have the record and its tag ready before the read. Any
        // count other than readSize is a failed read.
        const bool read = readSize >= 0 && static_cast<size_t>(readSize) <= m_pictureBytes &&
                          m_stream->EnsureVideoFrame(readSize + kPictureTagBytes) &&
                          m_stream->ReadVideoFrame(block.get(), readSize, second, frame) == readSize;
        std::lock_guard<std::mutex> picture(m_pictureLock);
        // FreePicture ran during the read. The block is dropped here and not put back, so the
        // window stays without pictures.
        if (!m_picture)
            return false;
        if (!read) {
            m_backPicture = std::move(block);
            return false;
        }
        // Copied before the tag is overwritten, because after the swap block holds the old picture
        // and needs the old position with it.
        const ShownTag before = m_shown;
        m_picture.swap(block);
        m_shown.second = second;
        m_shown.frame = frame;
        m_shown.valid = true;
        m_backPicture = before.valid ? KeepBehind({std::move(block), before.second, before.frame}) : std::move(block);
    }
    m_clockSecond = m_shown.second;
    m_stepped = true;
    // Second and frame are packed into one number for the trace: second 12, frame 3 becomes 12003.
    // The last value is the direction, 1 or -1.
    trace::Event("step", m_shown.second * 1000 + m_shown.frame, 1);
    if (m_hWnd)
        ::InvalidateRect(m_hWnd, nullptr, FALSE);
    return true;
}

// Works from the stored pictures alone, so unlike StepForward it does not need a running stream.
// The picture left is handed to the store with its tag, from where StepForward can fetch it again
// without reading.
bool CVideoWnd::StepBack()
{
    CStreamLockScope streamGuard(m_streamLock);
    {
        std::lock_guard<std::mutex> picture(m_pictureLock);
        if (!m_stream || !m_picture || m_steps.BehindCount() == 0)
            return false;
        ShowStepPicture(m_steps.StepBack({std::move(m_picture), m_shown.second, m_shown.frame}));
    }
    m_clockSecond = m_shown.second;
    m_stepped = true;
    trace::Event("step", m_shown.second * 1000 + m_shown.frame, -1);
    if (m_hWnd)
        ::InvalidateRect(m_hWnd, nullptr, FALSE);
    return true;
}

// Reports a step once: the exchange clears the flag, so a second call returns false until the next
// step. The flag is used up even if the tag is not valid, and on false the two outputs are not
// written.
bool CVideoWnd::TakeStepped(int& second, int& frame)
{
    CStreamLockScope streamGuard(m_streamLock);
    if (!m_stepped.exchange(false) || !m_shown.valid)
        return false;
    second = m_shown.second;
    frame = m_shown.frame;
    return true;
}

// Brings the picture held up to the given clock position and asks the window to present it. Stored
// pictures ahead are used first, then records from the stream; if neither gives a picture, nothing
// is posted.
void CVideoWnd::ShowFrame(int second, int frame)
{
    if (!HasPicture())
        return;
    // Set even if no new picture follows, so the next paint shows the current time.
    m_clockSecond = second;
    int read = 0;
    int shownTag = 0;  // for the trace: the picture held, read under the stream lock
    {
        CStreamLockScope streamGuard(m_streamLock);
        if (!m_streamLock || !m_stream || !m_stream->IsRunning())
            return;
        // The back block is taken out for the catch-up, so a FreePicture
        // meanwhile cannot free it under the reader; it goes back (as the
        // shown block when a picture was read) unless the window let go of
        // its pictures in between.
        std::unique_ptr<uint8_t[]> block;
        size_t blockBytes;
        {
            std::lock_guard<std::mutex> picture(m_pictureLock);
            // Pictures stepped back over before a resume come before the
            // ring's, in order, as the clock reaches each.
            if (m_steps.AheadStale(second, frame))
                m_steps.DropAhead();
            if (m_picture && m_steps.AheadDue(second, frame)) {
                // Several pictures may have come due since the last call. Each is stepped through
                // in turn, so those passed over reach the step store too, and the last one due
                // stays on show.
                while (m_steps.AheadDue(second, frame)) {
                    std::unique_ptr<uint8_t[]> spare;
                    ShowStepPicture(m_steps.StepAhead({std::move(m_picture), m_shown.second, m_shown.frame}, spare));
                }
                // Does two things: it keeps the stream from being read in this call, and it
                // triggers the picture message at the end.
                read = 1;
            } else if (m_steps.HasAhead()) {
                return;  // the ring's pictures come after them
            }
            block = read ? nullptr : std::move(m_backPicture);
            // Copied under the lock, since FreePicture can set m_pictureBytes to 0 while the block
            // taken out keeps its real size.
            blockBytes = m_pictureBytes;
        }
        // There is no back block, either because the pictures were freed after the check at the
        // top or because KeepBehind found no memory.
        if (!block && !read)
            return;
        // Needed apart from m_shown, which the catch-up moves on to the record just read while
        // m_picture still holds the one before. With 10:3 held and 10:4 read, the swap shows 10:4
        // and 10:3 goes behind under this tag.
        ShownTag leaving = m_shown;  // the picture held, kept for a step back once replaced
        bool gone = false;           // the window let go of its pictures meanwhile
        // Each record read becomes the picture held, and the one it replaces
        // goes behind (not the blank one a movie starts with), so that the
        // pictures passed over can be stepped back to as well.
        auto takeRecord = [&]() -> void* {
            std::lock_guard<std::mutex> picture(m_pictureLock);
            if (!m_picture) {
                gone = true;
                return nullptr;
            }
            m_picture.swap(block);
            if (leaving.valid)
                block = KeepBehind({std::move(block), leaving.second, leaving.frame});
            leaving = m_shown;
            return block.get();
        };
        const int32_t readSize = static_cast<int32_t>(m_stream->GetPictureFormat().biSizeImage);
        if (block && readSize >= 0 && static_cast<size_t>(readSize) <= blockBytes)
            read = CatchUpVideo(*m_stream, second, frame, block.get(), readSize, m_shown, takeRecord);
        shownTag = m_shown.second * 1000 + m_shown.frame;
        // A null block means the picture came from the stored ones or no memory was left for
        // another, so there is nothing to put back. Otherwise the last record read is still in
        // block, and one more takeRecord makes it the picture held.
        if (block && !gone) {
            if (read > 0 && !takeRecord())
                return;
            std::lock_guard<std::mutex> picture(m_pictureLock);
            if (!m_picture)
                return;
            m_backPicture = std::move(block);
        }
    }
    if (read > 0) {
        trace::Event("show", second * 1000 + frame, shownTag, read);
        // One message at a time: pictures that come while it waits are
        // presented by it together.
        if (m_hWnd && !m_picturePosted.exchange(true) && !::PostMessageA(m_hWnd, kPictureMessage, 0, 0))
            m_picturePosted = false;
    }
}

// The answer can be out of date as soon as the lock is released, so code that goes on to use the
// block checks m_picture again under its own lock.
bool CVideoWnd::HasPicture() const
{
    std::lock_guard<std::mutex> picture(m_pictureLock);
    return m_picture != nullptr;
}

bool CVideoWnd::CopyPicture(void* destination, size_t bytes) const
{
    std::lock_guard<std::mutex> picture(m_pictureLock);
    if (!m_picture)
        return false;
    // Copies no more than the smaller of the two sizes. If the destination is larger, its
    // remaining bytes are left untouched and the result is still true.
    std::memcpy(destination, m_picture.get(), std::min(bytes, m_pictureBytes));
    return true;
}

// Takes the picture lock but not the stream lock, so it does not wait for a read in progress; the
// readers find m_picture null afterwards and drop their block. The format is kept.
void CVideoWnd::FreePicture()
{
    std::lock_guard<std::mutex> picture(m_pictureLock);
    m_picture.reset();
    m_backPicture.reset();
    m_steps.Clear();
    m_stepped = false;
    m_pictureBytes = 0;
}

// A text that is not empty takes the place of the time at the bottom right and shows the title
// even without a picture; an empty one brings the time back.
void CVideoWnd::SetOverlayText(const std::string& text)
{
    {
        std::lock_guard<std::mutex> guard(m_textLock);
        m_overlayMessage = text;
    }
    if (m_hWnd)
        ::InvalidateRect(m_hWnd, nullptr, FALSE);
}

std::string CVideoWnd::GetOverlayText() const
{
    std::lock_guard<std::mutex> guard(m_textLock);
    return m_overlayMessage;
}

// Replaces only the left half of the time display: "1:05" with a duration of 600 seconds reads
// "1:05/10:00". An empty text returns to the clock.
void CVideoWnd::SetSeekText(const std::string& text)
{
    {
        std::lock_guard<std::mutex> guard(m_textLock);
        m_seekText = text;
    }
    Invalidate(false);
}

// The text and its start time have no lock, so they must be set on the thread that also runs Tick
// and the painting.
void CVideoWnd::ShowVolumeText(const std::string& text)
{
    m_volumeText = text;
    m_volumeTextShownAt = GetTickCount();
    Invalidate(false);
}

void CVideoWnd::ShowNotice(const std::string& text)
{
    ShowVolumeText(text);
    // A static control of a picture style (ours is a black rectangle) drops
    // the text of WM_SETTEXT; the default window procedure keeps it, and
    // WM_GETTEXT finds it there.
    if (m_hWnd)
        ::DefWindowProcA(m_hWnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
}

// Moves the title on and ends the volume text when its time is up. With a picture and no overlay
// it asks for no repaint for the title alone; the next Present sees the new title position and
// draws it.
void CVideoWnd::Tick()
{
    const bool picture = HasPicture();  // before the text lock: paint takes them the other way round
    bool repaint;
    {
        std::lock_guard<std::mutex> guard(m_textLock);
        m_titleBox.Step();
        repaint = !(picture && m_overlayMessage.empty());
    }
    // The unsigned difference stays right when the tick counter wraps: from 0xFFFFFF00 to 0x100 it
    // is 512 ms.
    if (!m_volumeText.empty() && GetTickCount() - m_volumeTextShownAt >= kVolumeTextMs) {
        m_volumeText.clear();
        repaint = true;
    }
    if (repaint && m_hWnd)
        Invalidate(false);
}

// Null without a window or parent, and also when the parent uses the system font, which WM_GETFONT
// reports as null.
HFONT CVideoWnd::ParentFont() const
{
    HWND parent = m_hWnd ? ::GetParent(m_hWnd) : nullptr;
    return parent ? reinterpret_cast<HFONT>(::SendMessageA(parent, WM_GETFONT, 0, 0)) : nullptr;
}

void CVideoWnd::LayoutTitle()
{
    if (!m_hWnd)
        return;
    CClientDC dc(m_hWnd);
    CSelectObject font(dc, ParentFont());
    const RECT client = GetClientRect();
    std::lock_guard<std::mutex> guard(m_textLock);
    const std::string sample = m_overlayMessage.empty() ? std::string(kTitleSample) : m_overlayMessage + "            ";
    const SIZE size = TextSize(dc, sample);
    // The title gets the bottom line up to the text at the right. In a client area of 400 by 300
    // with a sample of 150 by 16, the box runs from 10 to 245 across and from 277 to 295 down.
    RECT box = {10, client.bottom - size.cy - 7, client.right - size.cx - 5, client.bottom - 5};
    // In a very narrow window the right edge would fall left of the box's start; 20 leaves a box
    // 10 pixels wide.
    if (box.right < 10)
        box.right = 20;
    m_titleBox.SetText(box, m_title, dc);
}

// The 5-pixel margin under the text is repeated in Present, which derives the place of the scope
// bitmap and the picture area from it; change both together.
void CVideoWnd::DrawBottomRightText(HDC dc, const RECT& client, const std::string& text, int* top) const
{
    const SIZE size = TextSize(dc, text);
    const int x = client.right - size.cx - 5;
    const int y = client.bottom - size.cy - 5;
    TextOutA(dc, x, y, text.c_str(), static_cast<int>(text.size()));
    if (top)
        *top = y;
}

LRESULT CVideoWnd::OnPaint(WPARAM, LPARAM)
{
    trace::Span span("video.paint", 20000);
    CPaintDC paint(m_hWnd);
    // WM_PAINT can mean that any part of the window's contents was lost, so everything is drawn
    // and copied even if the layout is unchanged.
    Present(paint, true);
    return 0;
}

// A new picture: drawn straight into the window, outside WM_PAINT. A paint
// costs Wine several server calls (the update region, the caret, the visible
// region) on top of the drawing, for every picture.
LRESULT CVideoWnd::OnPicture(WPARAM, LPARAM)
{
    // Cleared before drawing: a picture that arrives during Present then posts a new message.
    // Cleared afterwards, that picture could stay unseen until the next one.
    m_picturePosted = false;
    CClientDC dc(m_hWnd);
    Present(dc, false);
    return 0;
}

// Tells whether only the picture area can have changed. The title position is left out because
// Present compares it separately. The volume text must be empty in both, since it lies over the
// picture: a new picture would cover it, and one that has ended must be wiped away.
bool CVideoWnd::DrawnLayout::SameFrame(const DrawnLayout& other) const
{
    return valid && other.valid && width == other.width && height == other.height &&
           fullScreen == other.fullScreen && zoom == other.zoom && pictureWidth == other.pictureWidth &&
           pictureHeight == other.pictureHeight && areaHeight == other.areaHeight && timeText == other.timeText &&
           overlay == other.overlay && volumeText.empty() && other.volumeText.empty();
}

// Draws off screen first, so no half-drawn state shows in the window. Unless whole is set, an
// unchanged layout takes the short way, which redraws just the picture and, if it moved, the
// title.
void CVideoWnd::Present(HDC target, bool whole)
{
    const RECT client = GetClientRect();
    const int width = client.right - client.left;
    const int height = client.bottom - client.top;
    if (width <= 0 || height <= 0)
        return;
    const HFONT font = ParentFont();
    // Set when the surface was made anew; it then lacks the earlier drawing that the short way
    // builds on.
    bool fresh = false;
    CDC memory(m_backSurface.Prepare(target, width, height, font, &fresh));
    if (!memory.GetSafeHdc())
        return;

    DrawnLayout now;
    now.valid = true;
    now.width = width;
    now.height = height;
    now.fullScreen = m_fullScreen;
    now.zoom = m_zoom;
    now.volumeText = m_volumeText;
    std::string seekText;
    {
        std::lock_guard<std::mutex> guard(m_textLock);
        now.overlay = m_overlayMessage;
        seekText = m_seekText;
        now.titleSourceX = m_titleBox.GetSourceX();
        now.titleDestinationX = m_titleBox.GetDestinationX();
    }
    char timeText[160];
    // The temporary strings behind c_str live until the end of this full statement, which is long
    // enough for snprintf.
    std::snprintf(timeText, sizeof timeText, "%s/%s",
                  seekText.empty() ? MinutesSeconds(m_clockSecond).c_str() : seekText.c_str(),
                  MinutesSeconds(m_duration).c_str());
    now.timeText = timeText;
    // The scope bitmap sits above the bottom-right text line; the picture
    // area is what lies above both, so that neither is ever drawn over.
    const int textLineTop = client.bottom - TextSize(memory, timeText).cy - 5;
    // With a client height of 300 and a text height of 16 the text line starts at 279. Without a
    // scope bitmap the area is 277 high; with one 50 high it is 223, and the bitmap starts at 224.
    // The minimum of 1 covers windows too low for all of it.
    now.areaHeight = m_fullScreen ? client.bottom
                                  : std::max(1, m_scope.IsEmpty() ? textLineTop - 2
                                                                  : textLineTop - m_scope.Height() - 6);
    bool picture;
    {
        std::lock_guard<std::mutex> guard(m_pictureLock);
        picture = m_picture != nullptr;
        now.pictureWidth = std::abs(m_pictureFormat.biWidth);
        now.pictureHeight = std::abs(m_pictureFormat.biHeight);
    }

    if (!whole && !fresh && picture && now.SameFrame(m_drawn)) {
        // Only the picture changed, and the title when it has stepped on
        // since: the rest of the surface is still what the window shows.
        const int areaHeight = m_fullScreen ? m_screenHeight : now.areaHeight;
        const int areaWidth = m_fullScreen ? m_screenWidth : width;
        // The surface is not cleared first: equal picture size, zoom and area put the new picture
        // on exactly the same rectangle as the last one.
        DrawPicture(memory, width, now.areaHeight);
        BitBlt(target, 0, 0, std::min(areaWidth, width), std::min(areaHeight, height), memory, 0, 0, SRCCOPY);
        if (!m_fullScreen && (now.titleSourceX != m_drawn.titleSourceX ||
                              now.titleDestinationX != m_drawn.titleDestinationX)) {
            std::lock_guard<std::mutex> guard(m_textLock);
            const RECT box = m_titleBox.GetBox();
            // The old title has to be blacked out, as the text is drawn at a shifted position and
            // would mix with it.
            memory.FillSolidRect(box, RGB(0, 0, 0));
            m_titleBox.Draw(memory, font);
            BitBlt(target, box.left, box.top, box.right - box.left, box.bottom - box.top, memory, box.left, box.top,
                   SRCCOPY);
        }
        m_drawn = now;
        trace::Event("painted");
        return;
    }

    // The full way, from back to front: black, picture or greeting, bottom texts, scope bitmap,
    // and the volume text last so that it lies over the picture.
    memory.FillSolidRect(client, RGB(0, 0, 0));
    memory.SetBkMode(TRANSPARENT);
    memory.SetTextColor(RGB(0, 255, 0));
    if (picture) {
        DrawPicture(memory, width, now.areaHeight);
    } else {
        const char hello[] = "HELLO";
        const SIZE size = TextSize(memory, hello);
        memory.TextOut((width - size.cx) / 2, (now.areaHeight - size.cy) / 2, hello);
    }
    if (!m_fullScreen && (picture || !now.overlay.empty())) {
        if (!now.overlay.empty())
            DrawBottomRightText(memory, client, now.overlay, nullptr);
        else
            DrawBottomRightText(memory, client, timeText, nullptr);
        std::lock_guard<std::mutex> guard(m_textLock);
        m_titleBox.Draw(memory, font);
    }
    if (!m_fullScreen && !m_scope.IsEmpty()) {
        const int y = textLineTop - m_scope.Height() - 5;
        DrawBitmapPart(m_scope.Handle(), memory, 0, y);
        // One row above the bitmap; it stays 0 after ResetForMovie until a full drawing outside
        // full screen sets it.
        m_scopeTop = y - 1;
    }
    if (!m_volumeText.empty())
        DrawVolumeText(memory, width);
    BitBlt(target, 0, 0, width, height, memory, 0, 0, SRCCOPY);
    m_drawn = now;
    trace::Event("painted");
}

// The picture held, into the area above the text line (the whole screen in
// full screen), on the black the area already has.
void CVideoWnd::DrawPicture(HDC memory, int areaWidth, int areaHeight)
{
    // Held for the whole drawing, because the block's memory is read directly; an exchange by
    // ShowFrame or a step waits until it is done.
    std::lock_guard<std::mutex> picture(m_pictureLock);
    if (!m_picture)
        return;
    const int pictureWidth = std::abs(m_pictureFormat.biWidth);
    const int pictureHeight = std::abs(m_pictureFormat.biHeight);
    BITMAPINFO info = {};
    info.bmiHeader = m_pictureFormat;
    // The bytes are handed to GDI as plain uncompressed rows, whatever compression code the
    // stream's header carries.
    info.bmiHeader.biCompression = BI_RGB;
    // An amplified picture is cut at the area's edges.
    const PictureRect shown = m_fullScreen ? PictureRect{0, 0, m_screenWidth, m_screenHeight}
                                           : FitPicture(areaWidth, areaHeight, pictureWidth, pictureHeight, m_zoom);
    // RestoreDC at the end undoes the clipping and the stretch mode; otherwise the clip would also
    // cut off the texts drawn below the area.
    const int saved = SaveDC(memory);
    if (!m_fullScreen)
        IntersectClipRect(memory, 0, 0, areaWidth, areaHeight);
    if (m_pictureFormat.biBitCount == 24 && shown.width > 0 && shown.height > 0 && shown.width <= pictureWidth &&
        shown.height <= pictureHeight) {
        // Shrunk here to the size shown: the system's stretch converts every
        // pixel of the source first, which for a large picture costs more
        // than all the rest of the window's drawing.
        const size_t stride = (3 * static_cast<size_t>(shown.width) + 3) / 4 * 4;
        m_shrunk.resize(stride * static_cast<size_t>(shown.height));
        // The source row length comes from ImageBytes, which leaves out any extra bytes of the
        // record. The division cannot be by zero, since shown.height is above 0 and not above
        // pictureHeight.
        ShrinkPicture24(m_picture.get(), pictureWidth, pictureHeight, ImageBytes(m_pictureFormat) / pictureHeight,
                        m_shrunk.data(), shown.width, shown.height, stride);
        info.bmiHeader.biWidth = shown.width;
        // The sign is carried over, so rows stored top-down are still read as top-down after
        // shrinking.
        info.bmiHeader.biHeight = m_pictureFormat.biHeight < 0 ? -shown.height : shown.height;
        info.bmiHeader.biSizeImage = static_cast<DWORD>(m_shrunk.size());
        SetDIBitsToDevice(memory, shown.left, shown.top, shown.width, shown.height, 0, 0, 0,
                          static_cast<UINT>(shown.height), m_shrunk.data(), &info, DIB_RGB_COLORS);
    } else {
        // Used for enlarged pictures and for depths other than 24 bits. This mode repeats or drops
        // pixels instead of blending them.
        SetStretchBltMode(memory, COLORONCOLOR);
        StretchDIBits(memory, shown.left, shown.top, shown.width, shown.height, 0, 0, pictureWidth, pictureHeight,
                      m_picture.get(), &info, DIB_RGB_COLORS, SRCCOPY);
    }
    RestoreDC(memory, saved);
}

// The font is created at the first use and kept; if that fails, the parent's font is used. The
// text is drawn in black at five offsets and then in green on top.
void CVideoWnd::DrawVolumeText(CDC& dc, int width)
{
    if (!m_volumeFont.GetSafeHandle()) {
        LOGFONTA description = {};
        description.lfHeight = -20;
        description.lfWeight = FW_BOLD;
        description.lfQuality = ANTIALIASED_QUALITY;
        std::strcpy(description.lfFaceName, "Tahoma");
        m_volumeFont.CreateFontIndirect(description);
    }
    CSelectObject fontScope(dc, m_volumeFont.GetSafeHandle() ? m_volumeFont.GetSafeHandle() : ParentFont());
    // A dark edge keeps the green text readable on a green or bright picture;
    // a notice longer than the area wraps at its words.
    const int length = static_cast<int>(m_volumeText.size());
    const UINT format = DT_LEFT | DT_TOP | DT_WORDBREAK | DT_NOPREFIX;
    // The right edge is at least 60, so a window 40 wide still gets a usable line width. The
    // bottom of 10000 lets wrapped text run on without being cut by the box.
    const RECT box = {12, 10, std::max(width - 12, 60), 10000};
    dc.SetTextColor(RGB(0, 0, 0));
    for (const POINT offset : {POINT{-1, -1}, POINT{1, -1}, POINT{-1, 1}, POINT{1, 1}, POINT{2, 2}}) {
        RECT edge = box;
        OffsetRect(&edge, offset.x, offset.y);
        DrawTextA(dc, m_volumeText.c_str(), length, &edge, format);
    }
    dc.SetTextColor(RGB(0, 255, 0));
    RECT text = box;
    DrawTextA(dc, m_volumeText.c_str(), length, &text, format);
}

// Once the pictures are gone, later ShowFrame calls return at their first check. The destructor
// frees again, which does nothing on empty blocks.
LRESULT CVideoWnd::OnDestroy(WPARAM, LPARAM)
{
    FreePicture();
    m_backSurface.Release();
    return Default();
}

LRESULT CVideoWnd::OnRButtonDown(WPARAM, LPARAM)
{
    ShowContextMenu();
    return Default();
}

LRESULT CVideoWnd::OnSize(WPARAM, LPARAM)
{
    // The default handling goes first; the title is then laid out for the new client size.
    const LRESULT result = Default();
    LayoutTitle();
    return result;
}

// The popup is a submenu of loaded and is destroyed with it, so the caller must keep loaded alive
// for as long as the popup is used. An empty menu is returned if loading fails.
CMenu CVideoWnd::BuildContextMenu(CMenu& loaded) const
{
    if (!loaded.GetSafeHmenu() && !loaded.LoadMenu(IDR_VIDEO_MENU, GetModuleHandleA(nullptr)))
        return CMenu();
    CMenu popup = loaded.GetSubMenu(0);
    if (!popup.GetSafeHmenu())
        return popup;
    const CLanguageTable& texts = TheLanguageTable();
    popup.SetItemText(ID_VIDEO_ZOOM_IN, texts.UIInfo[kTextAmplify]);
    popup.SetItemText(ID_VIDEO_ZOOM_OUT, texts.UIInfo[kTextReduce]);
    popup.SetItemText(ID_VIDEO_ZOOM_EQUAL, texts.UIInfo[kTextEqual]);
    popup.SetItemText(ID_VIDEO_REPEAT, texts.UIInfo[kTextRepeat]);
    popup.SetItemText(ID_VIDEO_FULL_SCREEN, texts.UIInfo[kTextFullScreen]);
    popup.SetItemText(ID_VIDEO_ADJUST, texts.UIInfo[kTextAdjust]);
    popup.SetItemText(ID_VIDEO_PROPERTY, texts.UIInfo[kTextProperty]);
    popup.SetItemText(ID_VIDEO_SAVE_PLAYLIST, texts.UIInfo[kTextSavePlaylist]);
    popup.SetItemText(ID_VIDEO_SNAPSHOT, texts.UIInfo[kTextSnapshot]);
    popup.CheckItem(ID_VIDEO_REPEAT, m_repeat);
    popup.CheckItem(ID_VIDEO_FULL_SCREEN, m_fullScreen);
    popup.CheckItem(ID_VIDEO_ADJUST, m_adjust);

    int speedIndex = 0, direction = 0;
    {
        // Held only to read the two values, so the stream is not blocked while the menu is filled
        // or open.
        CStreamLockScope streamGuard(m_streamLock);
        if (m_stream) {
            speedIndex = m_stream->GetSpeedIndex();
            direction = m_stream->GetDirection();
        }
    }
    static const UINT forward[] = {ID_VIDEO_FORWARD_1X, ID_VIDEO_FORWARD_2X, ID_VIDEO_FORWARD_4X, ID_VIDEO_FORWARD_8X};
    static const UINT backward[] = {ID_VIDEO_BACKWARD_1X, ID_VIDEO_BACKWARD_2X, ID_VIDEO_BACKWARD_4X,
                                    ID_VIDEO_BACKWARD_8X};
    static const char* const speeds[] = {"1X", "2X", "4X", "8X"};
    int submenus = 0;
    for (int position = 0; position < popup.GetMenuItemCount(); ++position) {
        CMenu sub = popup.GetSubMenu(position);
        if (!sub.GetSafeHmenu())
            continue;
        // Submenus are told apart by their order alone: the first is forward, a later one
        // backward. Reordering them in the menu resource would swap their texts.
        const bool isForward = submenus++ == 0;
        popup.SetItemText(static_cast<UINT>(position), texts.UIInfo[isForward ? kTextForward : kTextBackward], true);
        for (int i = 0; i < 4; ++i) {
            const UINT id = isForward ? forward[i] : backward[i];
            sub.SetItemText(id, speeds[i]);
            // Index 0 ticks 1X whatever the direction; index 2 with direction 1 ticks 4X. Ticks
            // are set in the forward submenu only.
            const bool checked = isForward && (i == 0 ? speedIndex == 0 : speedIndex == i && direction == 1);
            sub.CheckItem(id, checked);
        }
    }
    return popup;
}

void CVideoWnd::ShowContextMenu()
{
    CMenu loaded;
    CMenu popup = BuildContextMenu(loaded);
    if (!popup.GetSafeHmenu())
        return;
    POINT at;
    GetCursorPos(&at);
    // GetCursorPos gives the screen coordinates the menu expects. The choice arrives at this
    // window as a command and runs through the dispatch table.
    popup.TrackPopupMenu(TPM_RIGHTBUTTON, at.x, at.y, m_hWnd);
}  // the loaded menu is destroyed here

// Posted and not sent, so the call returns before the parent handles the message; without a parent
// it does nothing.
void CVideoWnd::PostToParent(UINT message)
{
    HWND parent = GetParent();
    if (parent)
        ::PostMessageA(parent, message, 0, 0);
}

// Both switches are written each time, because the settings object starts out new and does not
// know the one that was not changed.
void CVideoWnd::SaveSettings()
{
    CPlaySettings settings;
    settings.repeat = m_repeat;
    settings.adjust = m_adjust;
    settings.SaveSettings(m_programFolder);
}

void CVideoWnd::OnRepeat()
{
    m_repeat = !m_repeat;
    SaveSettings();
}

void CVideoWnd::OnAdjust()
{
    m_adjust = !m_adjust;
    SaveSettings();
}

// Zoom is relative to the whole picture fitted into the area (1.0), so a
// resize keeps what the user chose and nothing needs refitting.
void CVideoWnd::ZoomIn()
{
    // Full screen stretches the picture to the screen without using m_zoom, so a change there
    // would only show after leaving.
    if (m_fullScreen)
        return;
    m_zoom = ZoomedIn(m_zoom);
    Invalidate(false);
}

void CVideoWnd::ZoomOut()
{
    if (m_fullScreen)
        return;
    m_zoom = ZoomedOut(m_zoom);
    Invalidate(false);
}

void CVideoWnd::ZoomEqual()
{
    if (m_fullScreen)
        return;
    m_zoom = 1.0f;
    Invalidate(false);
}

void CVideoWnd::ToggleFullScreen()
{
    if (m_fullScreen)
        LeaveFullScreen();
    else
        EnterFullScreen();
}

// The window stays a child of the main window. The main window is moved and enlarged until this
// one can cover the screen, then this one is fitted exactly.
void CVideoWnd::EnterFullScreen()
{
    trace::Span span("fullscreen.enter", 0);
    HWND main = GetParent();
    if (!main)
        return;
    RECT mainRect;
    ::GetWindowRect(main, &mainRect);
    const int mainWidth = mainRect.right - mainRect.left;
    const int mainHeight = mainRect.bottom - mainRect.top;
    // A main window partly off the screen is centred first: 800 wide on a screen of 1920 it goes
    // to 560. One larger than the screen starts at 0.
    if (mainRect.left < 0 || mainRect.top < 0 || mainRect.right > m_screenWidth || mainRect.bottom > m_screenHeight) {
        const int x = std::max((m_screenWidth - mainWidth) / 2, 0);
        const int y = std::max((m_screenHeight - mainHeight) / 2, 0);
        ::MoveWindow(main, x, y, mainWidth, mainHeight, TRUE);
        ::GetWindowRect(main, &mainRect);
    }
    // Saved after the centring and before the enlarging, so leaving full screen returns to a place
    // wholly on the screen when the window fits there.
    m_savedMainRect = mainRect;
    RECT area = GetWindowRect();
    // With the main window at (100, 50) and this one at (110, 90) the offsets are 10 and 40.
    // Moving the main window to (-10, -40) then puts this one's corner at the screen's origin.
    const int offsetX = area.left - mainRect.left;
    const int offsetY = area.top - mainRect.top;
    ::SetWindowPos(main, HWND_TOPMOST, -offsetX, -offsetY, offsetX + 2 * m_screenWidth, offsetY + 2 * m_screenHeight,
                   SWP_SHOWWINDOW);
    // Measured again, since resizing the main window may have made it lay out its children anew.
    area = GetWindowRect();
    const RECT inParent = GetRectInParent();
    POINT clientOrigin = {0, 0};
    ::ClientToScreen(m_hWnd, &clientOrigin);
    // Thickness of the left and top border. Added to the size, it brings the client area to the
    // screen's far edges: a border of 2 makes the window 1922 wide on a 1920 screen.
    const int clientX = clientOrigin.x - area.left;
    const int clientY = clientOrigin.y - area.top;
    // Set before the move, so that a paint caused by it already uses the full screen layout.
    m_fullScreen = true;
    // Takes the remaining distance from the screen's origin off the position in the parent: a
    // window at (4, 6) on screen and (14, 46) in the parent moves to (10, 40).
    MoveWindow(inParent.left - area.left, inParent.top - area.top, m_screenWidth + clientX, m_screenHeight + clientY);
    Invalidate(false);
}

void CVideoWnd::LeaveFullScreen()
{
    if (!m_fullScreen)
        return;
    trace::Span span("fullscreen.leave", 0);
    // Cleared before the main window shrinks, so paints on the way use the normal layout, and
    // cleared even if there is no parent to restore.
    m_fullScreen = false;
    HWND main = GetParent();
    if (!main)
        return;
    ::SetWindowPos(main, HWND_NOTOPMOST, m_savedMainRect.left, m_savedMainRect.top,
                   m_savedMainRect.right - m_savedMainRect.left, m_savedMainRect.bottom - m_savedMainRect.top,
                   SWP_SHOWWINDOW);
    ::ShowWindow(main, SW_SHOW);
    ::SendMessageA(main, WM_SIZE, 0, 0);
    Invalidate(false);
}
