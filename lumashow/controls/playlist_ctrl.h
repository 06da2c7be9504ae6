// CPlaylistCtrl: the playlist's list control. Every row is drawn by the class:
// texts too wide for their cell are cut with dots, the selection shows in the
// highlight colour with the focus and in the button-face colour without it,
// and the now-playing row has green text. The column header is a
// CSkinHeaderCtrl, and dragging a row starts an OLE drag that carries nothing.
//
// Attach it to a dialog's list control in report view with owner-drawn fixed
// rows, no sort header and the selection shown always (dialog template styles
// LVS_REPORT | LVS_OWNERDRAWFIXED | LVS_NOSORTHEADER | LVS_SHOWSELALWAYS):
//   CPlaylistCtrl m_playlist;
//   BindControl(1046, m_playlist);          // in the dialog's constructor
//   // in OnInitDialog, after CDialog::OnInitDialog():
//   m_playlist.SetExtendedStyle(m_playlist.GetExtendedStyle() | LVS_EX_GRIDLINES | LVS_EX_FULLROWSELECT);
//   m_playlist.InsertColumn(0, "File name", LVCFMT_LEFT, 200);
//   m_playlist.InsertColumn(1, "Time", LVCFMT_LEFT, 60);
//   m_playlist.SetNowPlaying(row);          // -1: none
// The parent keeps receiving the list's notifications (NM_DBLCLK, NM_RCLICK,
// ...). The drag needs OLE on the UI thread (OleInitialize). The header shows
// bitmap resource 142 (see skin_header_ctrl.h).
#pragma once

#include "controls/skin_header_ctrl.h"
#include "framework/controls.h"

#include <string>

class CPlaylistCtrl : public CListCtrl {
public:
    // Text colour of the now-playing row; on the focused selection's
    // highlight a light green that reads there.
    static constexpr COLORREF kNowPlayingTextColour = RGB(0, 155, 0);
    static constexpr COLORREF kNowPlayingSelectedTextColour = RGB(150, 255, 150);

    CPlaylistCtrl() = default;

    // Queries
    int GetNowPlaying() const { return m_nowPlaying; }
    CSkinHeaderCtrl& GetSkinHeader() { return m_header; }

    // Operations
    // Marks `row` as the now-playing row (-1: none), repainting the old and
    // the new row. The mark then follows its row when rows are inserted or
    // deleted above it, and goes with it when it is deleted.
    void SetNowPlaying(int row);
    // Inserts a column. Column 0 keeps the alignment asked for: the platform
    // list forces its first column to the left, so the header item is set back
    // to it, and the rows are drawn with it.
    int InsertColumn(int position, const LVCOLUMNA& column);
    int InsertColumn(int position, const std::string& heading, int format = LVCFMT_LEFT, int width = -1);

    // Painting
    // Draws one row; the platform asks through the reflected WM_DRAWITEM.
    virtual void DrawItem(const DRAWITEMSTRUCT& item);

protected:
    const DispatchTable* GetDispatchTable() const override;
    // Takes over the list's header with the skinned one.
    void PreSubclassWindow() override;

private:
    int m_nowPlaying = -1;
    int m_column0Format = LVCFMT_LEFT;  // LVCFMT_LEFT, LVCFMT_RIGHT or LVCFMT_CENTER
    CSkinHeaderCtrl m_header;

    void InvalidateRow(int row);
    // After inserting a column at `position` that landed at `index`: remembers
    // and restores column 0's alignment. Returns `index`.
    int KeepFirstColumnAlignment(int position, int alignment, int index);

    // Message handlers
    LRESULT OnSysColorChange(WPARAM, LPARAM);
    bool OnBeginDrag(NMLISTVIEW& drag, LRESULT& result);
    bool OnItemInserted(NMLISTVIEW& item, LRESULT& result);
    bool OnItemDeleted(NMLISTVIEW& item, LRESULT& result);
    bool OnAllItemsDeleted(NMLISTVIEW& item, LRESULT& result);
    void OnDrawItem(DRAWITEMSTRUCT& item);
};
