// silent_sound.exe SECONDS [RATE CHANNELS NOTIFICATIONS PRIMARY]
// The smallest sound program of ours: plays silence through DirectSound for
// SECONDS the way the player plays a movie's sound (a one-second looping
// buffer of 16-bit sound, by default 22050 Hz mono with 25 position
// notifications, the played part refilled at each). The processor time it
// takes is what Wine's own sound path costs any program, which the player's
// figure is set against. The optional arguments change the buffer's rate,
// channels and notifications per second, and PRIMARY 1 sets the primary
// buffer to 44100 Hz stereo first, as the player does: the benchmark runs
// the variants to show what each costs under Wine.
#include <windows.h>
#include <mmsystem.h>
#include <dsound.h>

#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

DWORD g_bufferBytes = 22050 * 2;  // one second

bool Refill(IDirectSoundBuffer* buffer, DWORD from, DWORD to)
{
    const DWORD bytes = to >= from ? to - from : g_bufferBytes - from + to;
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
    const DWORD rate = argc > 2 ? static_cast<DWORD>(std::atoi(argv[2])) : 22050;
    const WORD channels = static_cast<WORD>(argc > 3 ? std::atoi(argv[3]) : 1);
    const int notifications = argc > 4 ? std::atoi(argv[4]) : 25;
    const bool setPrimary = argc > 5 && std::atoi(argv[5]) != 0;
    if (rate < 1000 || channels < 1 || channels > 2 || notifications < 1 || notifications > 200)
        return 2;
    const WORD blockAlign = static_cast<WORD>(2 * channels);
    const DWORD chunk = rate * blockAlign / notifications / blockAlign * blockAlign;
    g_bufferBytes = chunk * notifications;
    IDirectSound* sound = nullptr;
    if (FAILED(DirectSoundCreate(nullptr, &sound, nullptr)))
        return 1;
    sound->SetCooperativeLevel(GetDesktopWindow(), DSSCL_PRIORITY);
    if (setPrimary) {
        DSBUFFERDESC primaryDescription = {};
        primaryDescription.dwSize = sizeof primaryDescription;
        primaryDescription.dwFlags = DSBCAPS_PRIMARYBUFFER;
        IDirectSoundBuffer* primary = nullptr;
        if (SUCCEEDED(sound->CreateSoundBuffer(&primaryDescription, &primary, nullptr))) {
            WAVEFORMATEX primaryFormat = {WAVE_FORMAT_PCM, 2, 44100, 176400, 4, 16, 0};
            primary->SetFormat(&primaryFormat);
            primary->Release();
        }
    }
    WAVEFORMATEX format = {WAVE_FORMAT_PCM, channels, rate, rate * blockAlign, blockAlign, 16, 0};
    DSBUFFERDESC description = {};
    description.dwSize = sizeof description;
    description.dwFlags = DSBCAPS_GETCURRENTPOSITION2 | DSBCAPS_CTRLPOSITIONNOTIFY | DSBCAPS_CTRLVOLUME |
                          DSBCAPS_GLOBALFOCUS;
    description.dwBufferBytes = g_bufferBytes;
    description.lpwfxFormat = &format;
    IDirectSoundBuffer* buffer = nullptr;
    IDirectSoundNotify* notify = nullptr;
    HANDLE event = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    std::vector<DSBPOSITIONNOTIFY> positions(static_cast<size_t>(notifications));
    for (int i = 0; i < notifications; ++i) {
        positions[i].dwOffset = chunk * (i + 1) - 1;
        positions[i].hEventNotify = event;
    }
    int status = 1;
    if (SUCCEEDED(sound->CreateSoundBuffer(&description, &buffer, nullptr)) &&
        SUCCEEDED(buffer->QueryInterface(IID_IDirectSoundNotify, reinterpret_cast<void**>(&notify))) &&
        SUCCEEDED(notify->SetNotificationPositions(static_cast<DWORD>(notifications), positions.data())) && Refill(buffer, 0, 0) &&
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
