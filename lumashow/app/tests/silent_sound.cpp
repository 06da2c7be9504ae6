// silent_sound.exe SECONDS
// The smallest sound program of ours: plays silence through DirectSound for
// SECONDS the way the player plays a movie's sound (a one-second looping
// buffer of 22050 Hz mono 16-bit sound with 25 position notifications, the
// played part refilled at each). The processor time it takes is what Wine's
// own sound path costs any program, which the player's figure is set against.
#include <windows.h>
#include <mmsystem.h>
#include <dsound.h>

#include <cstdlib>
#include <cstring>

namespace {

constexpr DWORD kRate = 22050;
constexpr DWORD kBufferBytes = kRate * 2;  // one second
constexpr int kNotifications = 25;

bool Refill(IDirectSoundBuffer* buffer, DWORD from, DWORD to)
{
    const DWORD bytes = to >= from ? to - from : kBufferBytes - from + to;
    if (bytes == 0)
        return true;
    void* first = nullptr;
    void* second = nullptr;
    DWORD firstBytes = 0, secondBytes = 0;
    if (FAILED(buffer->Lock(from, bytes, &first, &firstBytes, &second, &secondBytes, 0)))
        return false;
    std::memset(first, 0, firstBytes);
    if (second)
        std::memset(second, 0, secondBytes);
    return SUCCEEDED(buffer->Unlock(first, firstBytes, second, secondBytes));
}

}  // namespace

int main(int argc, char** argv)
{
    const DWORD seconds = argc > 1 ? static_cast<DWORD>(std::atoi(argv[1])) : 10;
    IDirectSound* sound = nullptr;
    if (FAILED(DirectSoundCreate(nullptr, &sound, nullptr)))
        return 1;
    sound->SetCooperativeLevel(GetDesktopWindow(), DSSCL_PRIORITY);
    WAVEFORMATEX format = {WAVE_FORMAT_PCM, 1, kRate, kRate * 2, 2, 16, 0};
    DSBUFFERDESC description = {};
    description.dwSize = sizeof description;
    description.dwFlags = DSBCAPS_GETCURRENTPOSITION2 | DSBCAPS_CTRLPOSITIONNOTIFY | DSBCAPS_CTRLVOLUME |
                          DSBCAPS_GLOBALFOCUS;
    description.dwBufferBytes = kBufferBytes;
    description.lpwfxFormat = &format;
    IDirectSoundBuffer* buffer = nullptr;
    IDirectSoundNotify* notify = nullptr;
    HANDLE event = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    DSBPOSITIONNOTIFY positions[kNotifications];
    for (int i = 0; i < kNotifications; ++i) {
        positions[i].dwOffset = kBufferBytes / kNotifications * (i + 1) - 1;
        positions[i].hEventNotify = event;
    }
    int status = 1;
    if (SUCCEEDED(sound->CreateSoundBuffer(&description, &buffer, nullptr)) &&
        SUCCEEDED(buffer->QueryInterface(IID_IDirectSoundNotify, reinterpret_cast<void**>(&notify))) &&
        SUCCEEDED(notify->SetNotificationPositions(kNotifications, positions)) && Refill(buffer, 0, 0) &&
        SUCCEEDED(buffer->Play(0, 0, DSBPLAY_LOOPING))) {
        DWORD filled = 0;
        const DWORD end = GetTickCount() + seconds * 1000;
        while (static_cast<LONG>(end - GetTickCount()) > 0) {
            WaitForSingleObject(event, 1000);
            DWORD played = 0, writing = 0;
            buffer->GetCurrentPosition(&played, &writing);
            Refill(buffer, filled, played);
            filled = played;
        }
        buffer->Stop();
        status = 0;
    }
    if (notify)
        notify->Release();
    if (buffer)
        buffer->Release();
    sound->Release();
    CloseHandle(event);
    return status;
}
