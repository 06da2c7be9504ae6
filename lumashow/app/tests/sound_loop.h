// The sound buffer of the small measuring programs (silent_sound.exe,
// tone_window.exe), set up the way the player sets up a movie's: a
// one-second looping buffer of 16-bit sound cut into equal chunks, with a
// position notification at the end of each, the primary buffer optionally
// set to 44100 Hz stereo first. The caller fills the buffer and refills the
// part the play cursor has passed at each notification.
#pragma once

#include <windows.h>
#include <mmsystem.h>
#include <dsound.h>

#include <vector>

class CSoundLoop {
public:
    CSoundLoop() = default;
    CSoundLoop(const CSoundLoop&) = delete;
    CSoundLoop& operator=(const CSoundLoop&) = delete;
    ~CSoundLoop()
    {
        if (m_buffer)
            m_buffer->Stop();
        if (m_notify)
            m_notify->Release();
        if (m_buffer)
            m_buffer->Release();
        if (m_sound)
            m_sound->Release();
        if (m_event)
            ::CloseHandle(m_event);
    }

    // False when DirectSound or the buffer could not be made.
    bool Open(DWORD rate, WORD channels, int notifications, bool setPrimary, HWND owner, DWORD extraFlags)
    {
        const WORD blockAlign = static_cast<WORD>(2 * channels);
        m_chunk = rate * blockAlign / notifications / blockAlign * blockAlign;
        m_bufferBytes = m_chunk * notifications;
        if (FAILED(DirectSoundCreate(nullptr, &m_sound, nullptr)))
            return false;
        m_sound->SetCooperativeLevel(owner ? owner : ::GetDesktopWindow(), DSSCL_PRIORITY);
        if (setPrimary) {
            DSBUFFERDESC primaryDescription = {};
            primaryDescription.dwSize = sizeof primaryDescription;
            primaryDescription.dwFlags = DSBCAPS_PRIMARYBUFFER;
            IDirectSoundBuffer* primary = nullptr;
            if (SUCCEEDED(m_sound->CreateSoundBuffer(&primaryDescription, &primary, nullptr))) {
                WAVEFORMATEX primaryFormat = {WAVE_FORMAT_PCM, 2, 44100, 176400, 4, 16, 0};
                primary->SetFormat(&primaryFormat);
                primary->Release();
            }
        }
        WAVEFORMATEX format = {WAVE_FORMAT_PCM, channels, rate, rate * blockAlign, blockAlign, 16, 0};
        DSBUFFERDESC description = {};
        description.dwSize = sizeof description;
        description.dwFlags =
            DSBCAPS_GETCURRENTPOSITION2 | DSBCAPS_CTRLPOSITIONNOTIFY | DSBCAPS_CTRLVOLUME | extraFlags;
        description.dwBufferBytes = m_bufferBytes;
        description.lpwfxFormat = &format;
        m_event = ::CreateEventA(nullptr, FALSE, FALSE, nullptr);
        std::vector<DSBPOSITIONNOTIFY> positions(static_cast<size_t>(notifications));
        for (int i = 0; i < notifications; ++i) {
            positions[i].dwOffset = m_chunk * (i + 1) - 1;
            positions[i].hEventNotify = m_event;
        }
        return m_event && SUCCEEDED(m_sound->CreateSoundBuffer(&description, &m_buffer, nullptr)) &&
               SUCCEEDED(m_buffer->QueryInterface(IID_IDirectSoundNotify, reinterpret_cast<void**>(&m_notify))) &&
               SUCCEEDED(m_notify->SetNotificationPositions(static_cast<DWORD>(notifications), positions.data()));
    }

    // Hands the bytes from `from` up to `to` (wrapping round the buffer's
    // end) to write(pointer, bytes), once or twice.
    template <typename Write>
    bool Fill(DWORD from, DWORD to, Write write)
    {
        const DWORD bytes = to > from ? to - from : m_bufferBytes - from + to;
        void* first = nullptr;
        void* second = nullptr;
        DWORD firstBytes = 0, secondBytes = 0;
        if (FAILED(m_buffer->Lock(from, bytes, &first, &firstBytes, &second, &secondBytes, 0)))
            return false;
        write(first, firstBytes);
        if (second)
            write(second, secondBytes);
        return SUCCEEDED(m_buffer->Unlock(first, firstBytes, second, secondBytes));
    }

    bool Play() { return SUCCEEDED(m_buffer->Play(0, 0, DSBPLAY_LOOPING)); }

    // The play cursor after the next notification (or timeoutMs); false when
    // neither came or the position could not be read.
    bool WaitCursor(DWORD timeoutMs, DWORD* cursor)
    {
        if (::WaitForSingleObject(m_event, timeoutMs) != WAIT_OBJECT_0)
            return false;
        DWORD writing = 0;
        return SUCCEEDED(m_buffer->GetCurrentPosition(cursor, &writing));
    }

    DWORD BufferBytes() const { return m_bufferBytes; }

private:
    IDirectSound* m_sound = nullptr;
    IDirectSoundBuffer* m_buffer = nullptr;
    IDirectSoundNotify* m_notify = nullptr;
    HANDLE m_event = nullptr;
    DWORD m_chunk = 0;
    DWORD m_bufferBytes = 0;
};
