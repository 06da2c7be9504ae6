// The presentation clock's tick as the sound player runs it on its
// notification thread after every refill: picks the second and picture for
// the played-bytes count, reports even seconds to the main window
// (WM_USER+2, wParam = second), makes the video window catch up, and runs the
// stream's Resync when the video window's adjust setting is on.
#pragma once

#include "engine/movie_stream.h"
#include "engine/presentation_clock.h"
#include "engine/stream_peers.h"
#include "engine/stream_lock_scope.h"

#include <windows.h>

#include <cstdint>
#include <mutex>

constexpr UINT WM_PLAYER_PROGRESS = WM_USER + 2;

// Returns the reading (not valid when there was no stream or no rate).
// stream is the sound player's stream reference, read only under streamLock
// (the engine's stream lock); mainWindow and video may be null.
ClockReading RunPresentationTick(CPresentationClock& clock, uint32_t playedBytes, CStreamLock& streamLock,
                                 CMovieStream* const& stream, HWND mainWindow, IFrameTarget* video,
                                 IStreamSoundControl& sound);
