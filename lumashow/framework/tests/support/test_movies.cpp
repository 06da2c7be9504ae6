/*
 * Synthesises AMV movies for tests: flat pictures and sine tones are made one second at a time,
 * run through the encoder library and appended to a file behind its header. PictureColour and
 * NameOfColour are two directions of one code, so their offsets and steps must change together.
 * MakeMovie carries one encoder state from AmvEncoderInit through each encoded second to
 * AmvEncoderClose, and a single ok flag records whether opening, encoding, writing and closing all
 * worked.
 */
#include "test_movies.h"

#include "second_marks.h"
#include "vidpack.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

void PictureColour(int second, int frame, uint8_t bgr[3])
{
    // The steps leave room for coding loss, and the remainders keep the values within 16 to 232.
    // Second 30 gives 16 + 8 * 2 = 32, the same blue as second 2.
    bgr[0] = static_cast<uint8_t>(16 + 8 * (second % 28));
    bgr[1] = static_cast<uint8_t>(16 + 9 * (frame % 25));
    bgr[2] = 128;
}

bool NameOfColour(const uint8_t bgr[3], int* second, int* frame)
{
    // Rounds to the nearest step, then measures the distance from it below. Blue 34 gives 2.25, so
    // second 2 at distance 2 is accepted; blue 36 rounds to 3 at distance 4 and is refused.
    const int s = static_cast<int>(std::lround((bgr[0] - 16) / 8.0));
    const int f = static_cast<int>(std::lround((bgr[1] - 16) / 9.0));
    if (s < 0 || f < 0 || std::abs(bgr[2] - 128) > 4)
        return false;
    if (std::abs(bgr[0] - (16 + 8 * s)) > 3 || std::abs(bgr[1] - (16 + 9 * f)) > 3)
        return false;
    *second = s;
    *frame = f;
    return true;
}

bool MakeMovie(const std::string& path, const MovieRecipe& recipe)
{
    AmvEncParam param = {};
    param.inputSampleRate = recipe.sampleRate;
    param.inputChannels = 1;
    param.bitsPerSample = 16;
    param.outputSampleRate = recipe.sampleRate;
    param.width = recipe.width;
    param.height = recipe.height;
    param.framesPerSecond = recipe.framesPerSecond;
    // A lengthField of 0 counts as given; only a negative one falls back to the real length.
    param.movieLength = recipe.lengthField >= 0 ? recipe.lengthField : recipe.seconds;
    AmvEncState state = {};  // its reserved byte goes into every audio chunk as it stands
    AmvEncoderInit(&param, &state);
    std::vector<uint8_t> header(AMV_HEADER_BYTES);
    AmvHeaderEncoder(nullptr, header.data());
    const size_t image = static_cast<size_t>(recipe.width) * recipe.height * 3;
    // The buffers hold one second and are refilled for each, so memory does not grow with the
    // movie's length.
    std::vector<uint8_t> pictures(image * recipe.framesPerSecond);
    std::vector<int16_t> sound(static_cast<size_t>(recipe.sampleRate));
    std::vector<uint8_t> chunks(static_cast<size_t>(
        AmvMaxEncoderOutput(recipe.width, recipe.height, recipe.framesPerSecond, recipe.sampleRate)));
    FILE* file = std::fopen(path.c_str(), "wb");
    // A file that did not open makes ok false here, which skips the loop but still reaches
    // AmvEncoderClose.
    bool ok = file && std::fwrite(header.data(), 1, header.size(), file) == header.size();
    double marksPhase = 0;  // secondMarks: the sine runs on across the seconds
    for (int second = 0; ok && second < recipe.seconds; ++second) {
        for (int frame = 0; frame < recipe.framesPerSecond; ++frame) {
            uint8_t bgr[3];
            if (recipe.secondMarks) {
                // The table is read as red, green, blue, while the pictures are stored blue first.
                const uint8_t* rgb = kSecondColours[second % 8];
                bgr[0] = rgb[2];
                bgr[1] = rgb[1];
                bgr[2] = rgb[0];
            } else if (recipe.solid) {
                std::copy(kSolidBgr, kSolidBgr + 3, bgr);
            } else {
                PictureColour(second, frame, bgr);
            }
            uint8_t* picture = pictures.data() + image * frame;
            for (size_t i = 0; i < image; ++i)
                picture[i] = bgr[i % 3];
            if (recipe.secondMarks && recipe.frameMarks) {  // rows top first: the lower half
                const size_t rowBytes = static_cast<size_t>(recipe.width) * 3;
                const size_t lowerStart = rowBytes * static_cast<size_t>(recipe.height / 2);
                std::memset(picture + lowerStart, FrameGrey(frame), image - lowerStart);
            }
        }
        if (recipe.secondMarks) {
            const double step = 2 * 3.14159265358979 * SecondTone(second) / recipe.sampleRate;
            for (int i = 0; i < recipe.sampleRate; ++i, marksPhase += step)
                sound[static_cast<size_t>(i)] = static_cast<int16_t>(9000.0 * std::sin(marksPhase));
        } else {
            // Second 4 sounds at 400 Hz. Whole-number frequencies complete whole cycles in a
            // second, so restarting at i = 0 leaves no jump between seconds.
            const double tone = recipe.namingTone ? 300.0 + 25.0 * second : 440.0;
            for (int i = 0; i < recipe.sampleRate; ++i)
                sound[static_cast<size_t>(i)] =
                    static_cast<int16_t>(6000.0 * std::sin(2 * 3.14159265 * tone * i / recipe.sampleRate));
        }
        AmvEncInput input = {};
        input.sound = sound.data();
        input.pictureCount = recipe.framesPerSecond;
        input.pictures = pictures.data();
        const int32_t bytes = AmvEncoder(&input, chunks.data(), &state);
        ok = bytes > 0 && std::fwrite(chunks.data(), 1, static_cast<size_t>(bytes), file) == static_cast<size_t>(bytes);
        // Every chunk stands alone (whole pictures, sound with its own
        // coder state), so the first second's chunks can simply repeat.
        for (int copy = 1; ok && recipe.repeatFirst && copy < recipe.seconds; ++copy)
            ok = std::fwrite(chunks.data(), 1, static_cast<size_t>(bytes), file) == static_cast<size_t>(bytes);
        if (recipe.repeatFirst)
            break;
    }
    AmvEncoderClose(&state);
    // Buffered data may only reach the disk on closing, so a failed fclose makes the movie a
    // failure too.
    if (file && std::fclose(file) != 0)
        ok = false;
    return ok;
}
