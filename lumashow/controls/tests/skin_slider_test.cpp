// The seek bar with our own skin on a real dialog: its pixels are the piece of
// the main window's background under it with the whole thumb picture on top,
// at every position of a range longer than 32767 s; keys and drags move it
// and reach the parent as scroll notifications.
#include "slider_resources.h"

#include "controls/skin_slider.h"
#include "desktop_driver.h"
#include "framework/dialog.h"
#include "skin/skin_theme.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using desktop::Shot;

constexpr int kLongMovie = 100000;  // seconds, past the 16 bits of TBM_SETRANGE
constexpr POINT kParking{4, 740};

struct Scroll {
    int code;
    int position;  // GetPos() when the notification came
};

class CSliderTestDialog : public CDialog {
public:
    CSliderTestDialog() : CDialog(IDD_SLIDER_TEST) { BindControl(IDC_SEEK_SLIDER, m_seek); }

    CSkinSlider m_seek;
    std::vector<Scroll> m_scrolls;

    bool Saw(int code) const
    {
        for (const Scroll& s : m_scrolls)
            if (s.code == code)
                return true;
        return false;
    }

protected:
    const DispatchTable* GetDispatchTable() const override
    {
        static const DispatchTable table{CDialog::GetDispatchTable(),
                                         {dispatch::Message<&CSliderTestDialog::OnHScroll>(WM_HSCROLL)}};
        return &table;
    }
    void OnCancel() override {}

private:
    LRESULT OnHScroll(WPARAM wParam, LPARAM)
    {
        m_scrolls.push_back({LOWORD(wParam), m_seek.GetPos()});
        return 0;
    }
};

// A picture's pixels, top row first.
struct Pixels {
    int width = 0;
    int height = 0;
    std::vector<COLORREF> colours;
    COLORREF At(int x, int y) const { return colours[static_cast<size_t>(y) * width + x]; }
};

Pixels ReadPicture(const std::string& path)
{
    Pixels pixels;
    CBitmap bitmap;
    if (!LoadPictureFile(bitmap, path.c_str(), 0))
        return pixels;
    pixels.width = bitmap.Width();
    pixels.height = bitmap.Height();
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(info.bmiHeader);
    info.bmiHeader.biWidth = pixels.width;
    info.bmiHeader.biHeight = -pixels.height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    std::vector<DWORD> raw(static_cast<size_t>(pixels.width) * pixels.height);
    CClientDC screen(nullptr);
    ::GetDIBits(screen, bitmap, 0, pixels.height, raw.data(), &info, DIB_RGB_COLORS);
    for (DWORD p : raw)
        pixels.colours.push_back(RGB((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF));
    return pixels;
}

class SkinSliderTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_dialog = new CSliderTestDialog;
        if (!s_dialog->Create(IDD_SLIDER_TEST))
            return;
        s_dialog->SetWindowPos(nullptr, 60, 40, 360, 310, SWP_NOZORDER);
        // Where the main window puts its seek bar, then the skin, as the main window does.
        MainLayout layout;
        LoadMainLayout(layout, ProgramFolder().c_str());
        s_layoutValid = layout.valid;
        const POINT a = layout.points[MainLayout::Slider1];
        const POINT b = layout.points[MainLayout::Slider2];
        s_dialog->m_seek.MoveWindow(a.x, a.y, b.x - a.x, b.y - a.y);
        s_dialog->m_seek.SetSkin(SkinFolder());
        s_dialog->m_seek.SetRange(0, kLongMovie, true);
        s_dialog->ShowWindow(SW_SHOW);
        ::SetForegroundWindow(*s_dialog);
    }
    static void TearDownTestSuite()
    {
        delete s_dialog;
        s_dialog = nullptr;
    }
    void SetUp() override
    {
        ASSERT_TRUE(s_dialog->IsWindow());
        ASSERT_TRUE(s_layoutValid);
        ASSERT_TRUE(m_seek.HasSkin());
        m_background = ReadPicture(SkinFolder() + "dialog-p.bmp");
        m_thumb = ReadPicture(SkinFolder() + "thumb-p.bmp");
        ASSERT_GT(m_thumb.width, 0);
        desktop::MoveMouse(kParking);
        m_seek.SetPos(0);
        desktop::PumpFor(50);
        s_dialog->m_scrolls.clear();
    }

    // The pixels the seek bar must show now: its piece of the background with
    // the thumb picture in the thumb rectangle widened by 3 pixels. With the
    // focus the track bar keeps its dotted focus frame along the edge (the
    // keyboard user's cue), so the edge is not compared then.
    int WrongPixels(const Shot& shot) const
    {
        const RECT thumb = m_seek.GetThumbPictureRect();
        const RECT at = m_seek.GetRectInParent();
        const int frame = ::GetFocus() == m_seek.m_hWnd ? 1 : 0;
        int wrong = 0;
        for (int y = frame; y < shot.Height() - frame; ++y) {
            for (int x = frame; x < shot.Width() - frame; ++x) {
                const int tx = x - thumb.left;
                const int ty = y - thumb.top;
                const bool onThumb = x < thumb.right && y < thumb.bottom && tx >= 0 && ty >= 0 &&
                                     tx < m_thumb.width && ty < m_thumb.height;
                const COLORREF expected = onThumb ? m_thumb.At(tx, ty) : m_background.At(at.left + x, at.top + y);
                wrong += shot.Local(x, y) != expected;
            }
        }
        return wrong;
    }
    Shot ShotOfSeekBar() const
    {
        return desktop::CaptureWhen(desktop::ClientOnScreen(m_seek), [&](const Shot& s) { return WrongPixels(s) == 0; });
    }

    static CSliderTestDialog* s_dialog;
    static bool s_layoutValid;
    CSkinSlider& m_seek = s_dialog->m_seek;
    Pixels m_background;
    Pixels m_thumb;
};
CSliderTestDialog* SkinSliderTest::s_dialog = nullptr;
bool SkinSliderTest::s_layoutValid = false;

TEST_F(SkinSliderTest, ShowsItsBackgroundPieceAndTheWholeThumbAtEveryPosition)
{
    // The skin's thumb is exactly the block the seek bar draws: nothing of it is cut.
    const RECT thumb = m_seek.GetThumbPictureRect();
    EXPECT_EQ(thumb.right - thumb.left, m_thumb.width);
    EXPECT_EQ(thumb.bottom - thumb.top, m_thumb.height);
    EXPECT_EQ(m_seek.GetRangeMax(), kLongMovie);

    int previousLeft = -1;
    for (int position : {0, 12345, 35000, 70000, kLongMovie}) {
        m_seek.SetPos(position);
        EXPECT_EQ(m_seek.GetPos(), position);
        const Shot shot = ShotOfSeekBar();
        ASSERT_FALSE(shot.Empty());
        EXPECT_EQ(WrongPixels(shot), 0) << "at " << position;
        const int left = m_seek.GetThumbRect().left;
        EXPECT_GT(left, previousLeft) << "at " << position;
        previousLeft = left;
    }
    // Half way through the long range, the thumb is half way along the channel.
    m_seek.SetPos(kLongMovie / 2);
    const RECT channel = m_seek.GetChannelRect();
    const RECT half = m_seek.GetThumbRect();
    EXPECT_NEAR((half.left + half.right) / 2, (channel.left + channel.right) / 2, 2);
}

TEST_F(SkinSliderTest, KeysMoveItAndReachTheParent)
{
    m_seek.SetFocus();
    // Keys go to the window under the pointer's display focus: rest the
    // pointer on the dialog, away from the seek bar.
    RECT dialog = desktop::ClientOnScreen(*s_dialog);
    desktop::MoveMouse(POINT{dialog.left + 20, dialog.top + 20});
    struct Step {
        const char* key;
        int code;
        std::function<bool(int)> position;
    };
    const int page = static_cast<int>(m_seek.SendMessage(TBM_GETPAGESIZE));
    const Step steps[] = {
        {"End", TB_BOTTOM, [](int p) { return p == kLongMovie; }},
        {"Home", TB_TOP, [](int p) { return p == 0; }},
        {"Right", TB_LINEDOWN, [](int p) { return p == 1; }},
        {"Next", TB_PAGEDOWN, [&](int p) { return p == 1 + page; }},
    };
    for (const Step& step : steps) {
        s_dialog->m_scrolls.clear();
        ASSERT_TRUE(desktop::Key(step.key));
        EXPECT_TRUE(desktop::PumpUntil([&] { return s_dialog->Saw(TB_ENDTRACK); })) << step.key;
        EXPECT_TRUE(s_dialog->Saw(step.code)) << step.key;
        EXPECT_TRUE(step.position(m_seek.GetPos())) << step.key << " at " << m_seek.GetPos();
        EXPECT_EQ(WrongPixels(ShotOfSeekBar()), 0) << step.key;
    }
}

TEST_F(SkinSliderTest, DraggingTheThumbTracksAndEndsPastThe16BitLimit)
{
    const RECT bar = desktop::ClientOnScreen(m_seek);
    RECT thumb = m_seek.GetThumbRect();
    const POINT grip{bar.left + (thumb.left + thumb.right) / 2, bar.top + (thumb.top + thumb.bottom) / 2};
    ASSERT_TRUE(desktop::ButtonDown(grip));
    ASSERT_TRUE(desktop::MoveMouse(POINT{bar.left + (bar.right - bar.left) * 3 / 4, grip.y}));
    EXPECT_TRUE(desktop::PumpUntil([&] { return s_dialog->Saw(TB_THUMBTRACK); }));
    EXPECT_TRUE(desktop::PumpUntil([&] { return m_seek.GetPos() > 32767; }));
    ASSERT_TRUE(desktop::MoveMouse(POINT{bar.right + 30, grip.y}));
    ASSERT_TRUE(desktop::ButtonUp());
    EXPECT_TRUE(desktop::PumpUntil([&] { return s_dialog->Saw(TB_ENDTRACK); }));
    EXPECT_TRUE(s_dialog->Saw(TB_THUMBPOSITION));
    EXPECT_EQ(m_seek.GetPos(), kLongMovie);
    // While tracking the positions only grew, and the parent could read each one whole.
    int previous = 0;
    for (const Scroll& s : s_dialog->m_scrolls) {
        if (s.code != TB_THUMBTRACK)
            continue;
        EXPECT_GE(s.position, previous);
        previous = s.position;
    }
    EXPECT_GT(previous, 32767);
    EXPECT_EQ(WrongPixels(ShotOfSeekBar()), 0);
}

}  // namespace
