// CVideoWnd: the display area of the main player window (a static control
// taken over by this class). Holds the picture shown, pulls pictures from the
// stream when the presentation clock asks, paints them scaled and centred
// with a green time line, a scrolling title and the skin's scope bitmap,
// offers the right-button popup menu (zoom, repeat, full screen, adjust,
// fast forward, saving the playlist, property) and keeps the repeat and adjust settings of
// "playsetup.ini".
//
// Threads: ShowFrame runs on the sound player's notification thread. It takes
// the back picture block out under m_pictureLock, reads pictures into it
// under the engine's stream lock (a read may decode a second on the spot),
// and swaps it in as the shown block under m_pictureLock again; that lock is
// never held for longer than such a hand-over, so a paint, which takes only
// m_pictureLock, never waits for decoding.
// The engine's supervisor calls Attach, SetStream, FreePicture and
// SetOverlayText: they touch only the picture hand-off (under the stream lock
// and m_pictureLock) and the texts (under m_textLock). What the window shows
// around the picture (zoom, title box, scope, full screen) is UI-thread state:
// Attach posts kAttachedMessage and the window resets it on its own thread.
// Every other call runs on the UI thread.
// Locks: the stream lock before m_pictureLock before m_textLock.
#pragma once

#include "engine/movie_stream.h"
#include "engine/play_settings.h"
#include "engine/kept_surface.h"
#include "engine/picture_steps.h"
#include "engine/scroll_text.h"
#include "engine/stream_peers.h"
#include "engine/stream_lock_scope.h"
#include "framework/controls.h"
#include "framework/menu.h"
#include "skin/picture.h"

#include <windows.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

// Messages the popup menu posts to the parent window (wParam 0, lParam 0).
constexpr UINT WM_VIDEO_FORWARD_1X = WM_USER + 5;
constexpr UINT WM_VIDEO_FORWARD_2X = WM_USER + 6;
constexpr UINT WM_VIDEO_FORWARD_4X = WM_USER + 7;
constexpr UINT WM_VIDEO_FORWARD_8X = WM_USER + 8;
constexpr UINT WM_VIDEO_PROPERTY = WM_USER + 13;
constexpr UINT WM_VIDEO_SAVE_PLAYLIST = WM_USER + 16;
constexpr UINT WM_VIDEO_SNAPSHOT = WM_USER + 17;

class CVideoWnd : public CStatic, public IFrameTarget {
public:
    static constexpr DWORD kVolumeTextMs = 1000;

    // Reads the screen size, loads the scope bitmap from the skin folder and
    // the settings from programFolder (ending with a backslash; default: the
    // program's folder).
    CVideoWnd();
    explicit CVideoWnd(const std::string& programFolder);
    ~CVideoWnd() override;

    // Posted by Attach (wParam 0, lParam 0): the window takes the new movie's
    // title and resets its zoom and layout on its own thread.
    static constexpr UINT kAttachedMessage = WM_USER + 20;
    // Posted by ShowFrame (wParam 0, lParam 0): a new picture to present.
    static constexpr UINT kPictureMessage = WM_USER + 21;

    // Engine (supervisor thread) and sound player.
    // Hands the stream's pictures over to the clock at once; the UI state
    // follows when the window's thread handles kAttachedMessage (at once
    // when there is no window yet).
    bool Attach(CMovieStream* stream, CStreamLock* streamLock);
    void ShowFrame(int second, int frame) override;
    bool IsAdjustOn() const override { return m_adjust.load(); }
    bool IsRepeatOn() const { return m_repeat.load(); }
    void SetOverlayText(const std::string& text);
    void FreePicture();
    // The engine clears the reference (under the stream lock) before it
    // deletes a stream.
    void SetStream(CMovieStream* stream);

    // Steps while paused (the engine calls them under its stream lock, on
    // the UI thread): the next decoded picture (one stepped back over
    // first, else the next one in the ring), or the one before (of the
    // kBehindBytes kept). False when there is none. The time text follows.
    bool StepForward();
    bool StepBack();
    // True once after steps: (second, frame) is the picture shown, where the
    // sound must resume.
    bool TakeStepped(int& second, int& frame);
    static constexpr size_t kBehindBytes = 16 * 1024 * 1024;  // at most a second of pictures

    // Main window (UI thread).
    void SetSeekText(const std::string& text);
    // Shows text (the volume level) over the picture's top-left corner, in
    // full screen too, for kVolumeTextMs; Tick takes it away.
    void ShowVolumeText(const std::string& text);
    std::string GetVolumeText() const { return m_volumeText; }
    // A short message (a snapshot saved, or why not) shown as the volume
    // is, for kVolumeTextMs. It stays the window's text afterwards, where a
    // screen reader finds it.
    void ShowNotice(const std::string& text);
    void Tick();
    void ShowContextMenu();
    void ToggleFullScreen();
    void LeaveFullScreen();
    // The popup menu with its texts and check marks, as ShowContextMenu
    // shows it: submenu 0 of menu resource 160 (owned by the returned menu).
    CMenu BuildContextMenu(CMenu& loaded) const;

    // Zoom (nothing in full screen), relative to the whole picture fitted
    // into the area with its aspect kept (1.0).
    void ZoomIn();
    void ZoomOut();
    void ZoomEqual();
    void LayoutTitle();

    // Queries (UI thread, but for HasPicture, GetDuration and
    // GetPictureFormat, which any thread may call).
    float GetZoom() const { return m_zoom; }
    void SetZoom(float zoom) { m_zoom = zoom; }
    bool IsFullScreen() const { return m_fullScreen; }
    bool HasPicture() const;
    int GetShownSecond() const { return m_shown.second; }
    int GetShownFrame() const { return m_shown.frame; }
    int GetClockSecond() const { return m_clockSecond; }
    int GetDuration() const { return m_duration; }
    int GetScopeTop() const { return m_scopeTop; }
    const std::string& GetTitle() const { return m_title; }
    std::string GetOverlayText() const;
    const CScrollText& GetTitleBox() const { return m_titleBox; }
    BITMAPINFOHEADER GetPictureFormat() const;
    // Copies the picture held into destination (image size bytes); false
    // without one.
    bool CopyPicture(void* destination, size_t bytes) const;

protected:
    const DispatchTable* GetDispatchTable() const override;

private:
    void Construct(const std::string& programFolder);
    LRESULT OnPaint(WPARAM, LPARAM);
    LRESULT OnDestroy(WPARAM, LPARAM);
    LRESULT OnRButtonDown(WPARAM, LPARAM);
    LRESULT OnSize(WPARAM, LPARAM);
    LRESULT OnAttached(WPARAM, LPARAM);
    LRESULT OnPicture(WPARAM, LPARAM);
    void ResetForMovie();
    void PostAttached();
    void OnZoomIn() { ZoomIn(); }
    void OnZoomOut() { ZoomOut(); }
    void OnZoomEqual() { ZoomEqual(); }
    void OnRepeat();
    void OnAdjust();
    void OnFullScreen() { ToggleFullScreen(); }
    void OnForward1X() { PostToParent(WM_VIDEO_FORWARD_1X); }
    void OnForward2X() { PostToParent(WM_VIDEO_FORWARD_2X); }
    void OnForward4X() { PostToParent(WM_VIDEO_FORWARD_4X); }
    void OnForward8X() { PostToParent(WM_VIDEO_FORWARD_8X); }
    void OnProperty() { PostToParent(WM_VIDEO_PROPERTY); }
    void OnSavePlaylist() { PostToParent(WM_VIDEO_SAVE_PLAYLIST); }
    void OnSnapshot() { PostToParent(WM_VIDEO_SNAPSHOT); }
    // Caller holds the stream lock and m_pictureLock: `next` becomes the
    // picture shown.
    void ShowStepPicture(StepPicture next);
    // Caller holds the stream lock: `leaving` goes behind; the block for the
    // next read comes back (a dropped one, or a new one).
    std::unique_ptr<uint8_t[]> KeepBehind(StepPicture leaving);
    void PostToParent(UINT message);
    void SaveSettings();
    HFONT ParentFont() const;
    void EnterFullScreen();
    void DrawBottomRightText(HDC dc, const RECT& client, const std::string& text, int* top) const;
    void DrawVolumeText(CDC& dc, int width);  // width of the area, for wrapping
    // Draws the window into the back surface and onto target: everything
    // when `whole` or when more than the picture (and the title's step) has
    // changed since the last draw, else the picture alone.
    void Present(HDC target, bool whole);
    void DrawPicture(HDC memory, int areaWidth, int areaHeight);

    // What a whole draw showed besides the picture: a new picture on the same
    // layout is drawn alone.
    struct DrawnLayout {
        bool valid = false;
        int width = 0, height = 0, areaHeight = 0;
        bool fullScreen = false;
        float zoom = 0.0f;
        int pictureWidth = 0, pictureHeight = 0;
        std::string timeText, overlay, volumeText;
        int titleSourceX = 0, titleDestinationX = 0;  // the title's step
        // Same window, layout and texts; never while the volume text shows
        // over the picture.
        bool SameFrame(const DrawnLayout& other) const;
    };

    // The picture hand-off: written by Attach (any thread), FreePicture and
    // ShowFrame (notification thread), read by paint.
    BITMAPINFOHEADER m_pictureFormat = {};     // guarded by m_pictureLock
    mutable std::mutex m_pictureLock;          // guards m_picture and the swap (the blocks, not their bytes)
    std::unique_ptr<uint8_t[]> m_picture;      // shown by paint
    std::unique_ptr<uint8_t[]> m_backPicture;  // filled by ShowFrame; under the stream lock
    size_t m_pictureBytes = 0;                 // of each block; guarded by m_pictureLock
    ShownTag m_shown;                  // tag of the picture held; under the stream lock
    CPictureSteps m_steps;             // guarded by m_pictureLock
    std::atomic<bool> m_stepped{false};  // stepped since the last resume
    CMovieStream* m_stream = nullptr;  // guarded by *m_streamLock
    CStreamLock* m_streamLock = nullptr;  // set by Attach under the old and the new lock (one engine: the same)
    std::atomic<int> m_clockSecond{0};    // written by ShowFrame, read by paint
    std::atomic<int> m_duration{0};       // seconds; written by Attach, read by paint and key seeks
    std::atomic<bool> m_picturePosted{false};  // a kPictureMessage waits; set by ShowFrame, cleared by its handler

    // Texts: guarded by m_textLock (the supervisor sets the overlay and
    // clears the seek text on Attach).
    mutable std::mutex m_textLock;
    std::string m_overlayMessage;
    std::string m_seekText;
    std::string m_attachedTitle;  // the title Attach hands to the UI thread
    CScrollText m_titleBox;       // laid out and stepped on the UI thread; drawn by paint

    // UI thread only.
    float m_zoom = 1.0f;
    std::string m_title;  // taken from m_attachedTitle by ResetForMovie
    CKeptSurface m_backSurface;  // paint draws here first
    DrawnLayout m_drawn;         // what the back surface and the window show
    std::vector<uint8_t> m_shrunk;  // the picture at the size shown, when smaller
    std::string m_volumeText;
    DWORD m_volumeTextShownAt = 0;
    CFont m_volumeFont;
    bool m_fullScreen = false;
    RECT m_savedMainRect = {0, 0, 0, 0};
    int m_scopeTop = 0;  // set by paint
    CSkinBitmap m_scope;
    int m_screenWidth = 0, m_screenHeight = 0;  // set at construction, read-only after
    std::string m_programFolder;                 // set at construction, read-only after

    // Settings: read by the engine and the sound player, toggled by the menu.
    std::atomic<bool> m_repeat{true};
    std::atomic<bool> m_adjust{true};
};
