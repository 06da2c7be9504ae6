// CMoviePropertyDlg: the modal box that tells the frame rate, picture size,
// sound format and length of the movie being played. The engine opens it
// (ShowProperties) while a movie is open; it reads the facts once, when it
// opens, from the engine's current stream under the engine's stream lock
// (the engine's threads may replace or close the stream at any moment).
//
// It wears the skin's frame with "Dialog-d.bmp" as background, its four
// lines are skinned labels and its close button is an icon button. It closes
// with that button, the caption's close button, Enter and Escape.
#pragma once

#include "framework/dialog.h"
#include "skin/icon_button.h"
#include "skin/skin_frame.h"
#include "skin/skin_label.h"
#include "ui/movie_property_lines.h"

#include <string>

class CPlayEngine;

class CMoviePropertyDlg : public CDialog {
public:
    // `owner` null: the application's main window.
    explicit CMoviePropertyDlg(CPlayEngine& engine, CWnd* owner = nullptr);
    ~CMoviePropertyDlg() override;

    // Queries
    // Whether a stream was open when the box read its facts.
    bool HadStream() const { return m_hadStream; }

protected:
    const DispatchTable* GetDispatchTable() const override;
    BOOL OnInitDialog() override;

private:
    void CentreOnScreen();
    // The facts of the engine's current stream, read under its stream lock;
    // false when no stream is open.
    bool ReadMovieFacts(MovieFacts& facts);

    // Message handlers
    void OnCloseButton();

    CPlayEngine& m_engine;
    std::string m_programFolder;
    CSkinFrame m_skinFrame;
    bool m_firstSkinApplication = true;
    bool m_hadStream = false;
    CSkinLabel m_frameRate;
    CSkinLabel m_pictureSize;
    CSkinLabel m_soundFormat;
    CSkinLabel m_length;
    CIconButton m_closeButton;
};
