/*
 * Turns the volume setting into its other forms: a sound buffer attenuation, stored text and the
 * text shown to the user. Percentages are clamped on entering a CVolumeLevel and after each step,
 * so its level stays within 0 to 100. Muting leaves that level untouched, and unmuting brings it
 * back.
 */
#include "engine/volume_level.h"

#include <algorithm>
#include <cctype>
#include <cmath>

namespace {

constexpr long kSilent = -10000;  // DSBVOLUME_MIN

int Clamp(int percent)
{
    return std::min(std::max(percent, 0), CVolumeLevel::kFullPercent);
}

}  // namespace

long VolumeAttenuation(int percent)
{
    percent = Clamp(percent);
    // The logarithm of 0 is minus infinity, which lround cannot turn into a number.
    if (percent == 0)
        return kSilent;
    // 1000 hundredths of a decibel (10 dB) per halving of loudness.
    const double hundredths = 1000.0 * std::log2(percent / 100.0);
    // For example, 50 gives -1000, and 5 gives about -4322.
    return std::max(kSilent, static_cast<long>(std::lround(hundredths)));
}

int ParseVolumePercent(const std::string& text)
{
    size_t begin = 0, end = text.size();
    while (begin < end && std::isspace(static_cast<unsigned char>(text[begin])))
        ++begin;
    while (end > begin && std::isspace(static_cast<unsigned char>(text[end - 1])))
        --end;
    // At most three digits pass, so value cannot exceed 999 or overflow; "0050" counts as damaged.
    if (begin == end || end - begin > 3)
        return CVolumeLevel::kFullPercent;
    int value = 0;
    for (size_t i = begin; i < end; ++i) {
        if (!std::isdigit(static_cast<unsigned char>(text[i])))
            return CVolumeLevel::kFullPercent;
        value = value * 10 + (text[i] - '0');
    }
    return value <= CVolumeLevel::kFullPercent ? value : CVolumeLevel::kFullPercent;
}

bool ParseMuteSwitch(const std::string& text)
{
    static const char kOn[] = "TRUE";
    if (text.size() != sizeof kOn - 1)
        return false;
    for (size_t i = 0; i < text.size(); ++i) {
        if (std::toupper(static_cast<unsigned char>(text[i])) != kOn[i])
            return false;
    }
    return true;
}

std::string FormatVolumePercent(int percent)
{
    return std::to_string(Clamp(percent));
}

CVolumeLevel::CVolumeLevel(int percent, bool muted) : m_percent(Clamp(percent)), m_muted(muted) {}

long CVolumeLevel::Attenuation() const
{
    return m_muted ? kSilent : VolumeAttenuation(m_percent);
}

std::string CVolumeLevel::Text() const
{
    return m_muted ? std::string("Volume: muted") : "Volume: " + std::to_string(m_percent) + "%";
}

void CVolumeLevel::Up()
{
    // Division rounds down first: 42 gives 8, then 9, so 45; 100 gives 105, clamped back.
    m_percent = Clamp((m_percent / kStepPercent + 1) * kStepPercent);
    m_muted = false;
}

void CVolumeLevel::Down()
{
    // Division rounds up first: 42 gives 9, then 8, so 40; 0 gives -5, clamped to 0.
    m_percent = Clamp(((m_percent + kStepPercent - 1) / kStepPercent - 1) * kStepPercent);
    m_muted = false;
}

void CVolumeLevel::Step(int steps)
{
    for (; steps > 0; --steps)
        Up();
    for (; steps < 0; ++steps)
        Down();
}
