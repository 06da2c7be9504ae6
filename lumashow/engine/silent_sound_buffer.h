// CSilentSoundBuffer: a looping sound buffer that plays into nothing at the
// pace of the system clock. The sound player uses it in place of the
// DirectSound buffer when no sound device can be started, so that pictures
// still follow a presentation clock (same refills, same catch-up, same end of
// movie). Its play cursor advances by the format's bytes per second of
// elapsed time (performance counter), whole blocks at a time; it sends no
// notifications: the sound player's thread polls it once per chunk.
#pragma once

#include <windows.h>
#include <mmsystem.h>
#include <dsound.h>

#include <atomic>
#include <mutex>
#include <vector>

class CSilentSoundBuffer : public IDirectSoundBuffer {
public:
    CSilentSoundBuffer(DWORD bufferBytes, const WAVEFORMATEX& format);
    virtual ~CSilentSoundBuffer() = default;

    // IUnknown
    STDMETHOD_(HRESULT, QueryInterface)(REFIID riid, void** object) override;
    STDMETHOD_(ULONG, AddRef)() override;
    STDMETHOD_(ULONG, Release)() override;
    // IDirectSoundBuffer: what the sound player uses works; the rest reports
    // DSERR_UNSUPPORTED.
    STDMETHOD(GetCaps)(LPDSBCAPS caps) override;
    STDMETHOD(GetCurrentPosition)(LPDWORD playCursor, LPDWORD writeCursor) override;
    STDMETHOD(GetFormat)(LPWAVEFORMATEX format, DWORD sizeAllocated, LPDWORD sizeWritten) override;
    STDMETHOD(GetVolume)(LPLONG volume) override;
    STDMETHOD(GetPan)(LPLONG pan) override;
    STDMETHOD(GetFrequency)(LPDWORD frequency) override;
    STDMETHOD(GetStatus)(LPDWORD status) override;
    STDMETHOD(Initialize)(LPDIRECTSOUND directSound, LPCDSBUFFERDESC description) override;
    STDMETHOD(Lock)
    (DWORD offset, DWORD bytes, LPVOID* first, LPDWORD firstBytes, LPVOID* second, LPDWORD secondBytes,
     DWORD flags) override;
    STDMETHOD(Play)(DWORD reserved1, DWORD reserved2, DWORD flags) override;
    STDMETHOD(SetCurrentPosition)(DWORD position) override;
    STDMETHOD(SetFormat)(LPCWAVEFORMATEX format) override;
    STDMETHOD(SetVolume)(LONG volume) override;
    STDMETHOD(SetPan)(LONG pan) override;
    STDMETHOD(SetFrequency)(DWORD frequency) override;
    STDMETHOD(Stop)() override;
    STDMETHOD(Unlock)(LPVOID first, DWORD firstBytes, LPVOID second, DWORD secondBytes) override;
    STDMETHOD(Restore)() override;

private:
    DWORD PositionNow() const;  // caller holds m_lock

    std::atomic<ULONG> m_references{1};
    std::mutex m_lock;  // everything below
    std::vector<BYTE> m_storage;
    WAVEFORMATEX m_format;
    LONG m_volume = 0;
    bool m_playing = false;
    DWORD m_position = 0;       // play cursor when stopped, or when playing started
    LARGE_INTEGER m_started{};  // performance counter when playing started
    LARGE_INTEGER m_frequency{};
};
