/*
 * Imitates a playing buffer by working out its play cursor from elapsed time whenever it is asked,
 * with no thread or timer of its own. While playing, the cursor is the saved position plus the
 * bytes due since the saved start time, wrapped at the buffer's size. Play, Stop and
 * SetCurrentPosition keep that pair consistent under the lock. Lock gives the caller direct access
 * to the storage, whose contents are never played. The reference count starts at one, held by the
 * creator, and the last Release deletes the object.
 */
#include "engine/silent_sound_buffer.h"

#include <algorithm>

// At least one byte is kept, so the remainders taken by the storage size never divide by zero.
CSilentSoundBuffer::CSilentSoundBuffer(DWORD bufferBytes, const WAVEFORMATEX& format)
    : m_storage(std::max<DWORD>(bufferBytes, 1)), m_format(format)
{
    // Only the fixed part of the format is copied, so no extra bytes follow it.
    m_format.cbSize = 0;
    QueryPerformanceFrequency(&m_frequency);
}

HRESULT CSilentSoundBuffer::QueryInterface(REFIID riid, void** object)
{
    if (!object)
        return E_POINTER;
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IDirectSoundBuffer)) {
        *object = this;
        AddRef();
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

ULONG CSilentSoundBuffer::AddRef()
{
    return ++m_references;
}

ULONG CSilentSoundBuffer::Release()
{
    // The count is kept in a local because no member may be read after the delete.
    const ULONG left = --m_references;
    if (left == 0)
        delete this;
    return left;
}

DWORD CSilentSoundBuffer::PositionNow() const
{
    if (!m_playing)
        return m_position;
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    const uint64_t ticks = static_cast<uint64_t>(now.QuadPart - m_started.QuadPart);
    const uint64_t blockAlign = std::max<WORD>(m_format.nBlockAlign, 1);
    uint64_t bytes =
        ticks * m_format.nAvgBytesPerSec / static_cast<uint64_t>(std::max<LONGLONG>(m_frequency.QuadPart, 1));
    // Rounds down to whole blocks: at 176400 bytes a second, 12345 ticks of a 10 MHz counter give
    // 217 bytes, which becomes 216 for 4-byte blocks.
    bytes -= bytes % blockAlign;
    return static_cast<DWORD>((m_position + bytes) % m_storage.size());
}

HRESULT CSilentSoundBuffer::GetCurrentPosition(LPDWORD playCursor, LPDWORD writeCursor)
{
    std::lock_guard<std::mutex> guard(m_lock);
    const DWORD position = PositionNow();
    if (playCursor)
        *playCursor = position;
    if (writeCursor)
        *writeCursor = position;
    return DS_OK;
}

HRESULT CSilentSoundBuffer::GetStatus(LPDWORD status)
{
    if (!status)
        return DSERR_INVALIDPARAM;
    std::lock_guard<std::mutex> guard(m_lock);
    *status = m_playing ? (DSBSTATUS_PLAYING | DSBSTATUS_LOOPING) : 0;
    return DS_OK;
}

HRESULT CSilentSoundBuffer::Lock(DWORD offset, DWORD bytes, LPVOID* first, LPDWORD firstBytes, LPVOID* second,
                                 LPDWORD secondBytes, DWORD flags)
{
    std::lock_guard<std::mutex> guard(m_lock);
    const DWORD size = static_cast<DWORD>(m_storage.size());
    if (flags & DSBLOCK_ENTIREBUFFER) {
        offset = 0;
        bytes = size;
    }
    if (!first || !firstBytes || offset >= size || bytes > size)
        return DSERR_INVALIDPARAM;
    // A range past the end is split in two: with size 1000, offset 900 and 300 bytes, the first
    // part has 100 bytes and the second has 200 from the start of the storage.
    const DWORD head = std::min(bytes, size - offset);
    *first = m_storage.data() + offset;
    *firstBytes = head;
    if (second)
        *second = head < bytes ? m_storage.data() : nullptr;
    if (secondBytes)
        *secondBytes = bytes - head;
    return DS_OK;
}

HRESULT CSilentSoundBuffer::Play(DWORD, DWORD, DWORD)
{
    std::lock_guard<std::mutex> guard(m_lock);
    // A second Play while playing keeps the start time; taking a new one would throw the cursor
    // back to the saved position.
    if (!m_playing) {
        QueryPerformanceCounter(&m_started);
        m_playing = true;
    }
    return DS_OK;
}

HRESULT CSilentSoundBuffer::SetCurrentPosition(DWORD position)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_position = position % static_cast<DWORD>(m_storage.size());
    // Restarts the elapsed time, which would otherwise be added to the new position during play.
    QueryPerformanceCounter(&m_started);
    return DS_OK;
}

HRESULT CSilentSoundBuffer::Stop()
{
    std::lock_guard<std::mutex> guard(m_lock);
    // Must come before the flag is cleared, as PositionNow returns the old saved position once
    // playing is false.
    m_position = PositionNow();
    m_playing = false;
    return DS_OK;
}

HRESULT CSilentSoundBuffer::SetVolume(LONG volume)
{
    std::lock_guard<std::mutex> guard(m_lock);
    // Kept only so that GetVolume can return it; it has no effect on the cursor.
    m_volume = volume;
    return DS_OK;
}

HRESULT CSilentSoundBuffer::GetVolume(LPLONG volume)
{
    if (!volume)
        return DSERR_INVALIDPARAM;
    std::lock_guard<std::mutex> guard(m_lock);
    *volume = m_volume;
    return DS_OK;
}

HRESULT CSilentSoundBuffer::GetFormat(LPWAVEFORMATEX format, DWORD sizeAllocated, LPDWORD sizeWritten)
{
    if (format && sizeAllocated >= sizeof(WAVEFORMATEX))
        *format = m_format;
    // Written even without a format pointer, so a caller can ask for the size first.
    if (sizeWritten)
        *sizeWritten = sizeof(WAVEFORMATEX);
    return DS_OK;
}

HRESULT CSilentSoundBuffer::Unlock(LPVOID, DWORD, LPVOID, DWORD)
{
    // Nothing to copy back, since Lock handed out the storage itself.
    return DS_OK;
}

HRESULT CSilentSoundBuffer::Restore()
{
    return DS_OK;  // never lost
}

HRESULT CSilentSoundBuffer::GetCaps(LPDSBCAPS)
{
    return DSERR_UNSUPPORTED;
}
HRESULT CSilentSoundBuffer::GetPan(LPLONG)
{
    return DSERR_UNSUPPORTED;
}
HRESULT CSilentSoundBuffer::GetFrequency(LPDWORD)
{
    return DSERR_UNSUPPORTED;
}
HRESULT CSilentSoundBuffer::Initialize(LPDIRECTSOUND, LPCDSBUFFERDESC)
{
    // The constructor has already done the whole setup.
    return DSERR_ALREADYINITIALIZED;
}
HRESULT CSilentSoundBuffer::SetFormat(LPCWAVEFORMATEX)
{
    return DSERR_UNSUPPORTED;
}
HRESULT CSilentSoundBuffer::SetPan(LONG)
{
    return DSERR_UNSUPPORTED;
}
HRESULT CSilentSoundBuffer::SetFrequency(DWORD)
{
    return DSERR_UNSUPPORTED;
}
