// The player's sound volume as the user sets it: a level in percent, in
// steps of 5, and a mute switch, kept in "playsetup.ini" as "volume" and
// "mute". Portable: the Windows side turns the level into the sound buffer's
// attenuation and stores the two values.
#pragma once

#include <string>

// Attenuation in hundredths of a decibel (0 = full, -10000 = silent) of a
// level in percent. Loudness as a listener hears it halves with every 10 dB
// less, so the level is taken as a share of full loudness: -10 dB for 50 %,
// -20 dB for 25 %. Every 5 % step then sounds as large as any other, which a
// scale linear in decibels does not give (its lower half is near silence).
// Levels outside 0..100 are clamped; 0 is silent.
long VolumeAttenuation(int percent);

// The stored level: digits only (blanks around them allowed), 0 to 100.
// Anything else, missing or damaged, is full volume.
int ParseVolumePercent(const std::string& text);
// The stored mute switch: on exactly when it is "TRUE" ignoring case, as the
// other switches of the settings file.
bool ParseMuteSwitch(const std::string& text);
std::string FormatVolumePercent(int percent);

class CVolumeLevel {
public:
    static constexpr int kFullPercent = 100;
    static constexpr int kStepPercent = 5;

    CVolumeLevel() = default;
    CVolumeLevel(int percent, bool muted);

    int Percent() const { return m_percent; }
    bool IsMuted() const { return m_muted; }
    // What the sound buffer is set to: silent while muted.
    long Attenuation() const;
    // The text the video window shows after a change.
    std::string Text() const;

    // One step louder or softer, to the next multiple of the step (a stored
    // level off the grid joins it); changing the level ends muting.
    void Up();
    void Down();
    // Steps from a mouse wheel: positive louder, negative softer.
    void Step(int steps);
    void ToggleMute() { m_muted = !m_muted; }

private:
    int m_percent = kFullPercent;
    bool m_muted = false;
};
