/* Writes a two-second 160x120 AMV file with a moving colour gradient and a
 * 440 Hz tone: the smallest complete use of the vidpack interface.
 *
 *     write_amv out.amv
 */
#include <math.h>
#include <stdio.h>
#include <stdlib.h>

#include "vidpack.h"

/* Makes one second of pictures and sound at a time, hands both to the encoder and appends the
   bytes it returns to the file behind the header. One state record, set up before the header is
   written, carries the sound coder from second to second, so the seconds must be encoded in order.
   The ok flag stops the work at the first failure, while the buffers are freed either way. */
enum { WIDTH = 160, HEIGHT = 120, FPS = 12, RATE = 22050, SECONDS = 2 };

int main(int argc, char **argv)
{
    const char *path = argc > 1 ? argv[1] : "example.amv";
    AmvEncParam param = {0};
    AmvEncState state;
    AmvEncInput input = {0};
    uint8_t header[AMV_HEADER_BYTES];
    size_t pictureBytes = (size_t)WIDTH * HEIGHT * 3;
    uint8_t *pictures = malloc(pictureBytes * FPS);
    int16_t *sound = malloc(sizeof(int16_t) * RATE);
    uint64_t capacity = AmvMaxEncoderOutput(WIDTH, HEIGHT, FPS, RATE);
    uint8_t *chunks = malloc((size_t)capacity);
    FILE *file = fopen(path, "wb");
    int second, ok = pictures && sound && chunks && file;

    param.inputSampleRate = RATE;
    param.inputChannels = 1;
    param.bitsPerSample = 16;
    param.outputSampleRate = RATE;
    param.width = WIDTH;
    param.height = HEIGHT;
    param.framesPerSecond = FPS;
    param.movieLength = SECONDS;            /* 0:00:02: seconds in the low byte */

    if (ok) {
        AmvEncoderInit(&param, &state);
        ok = fwrite(header, 1, (size_t)AmvHeaderEncoder(NULL, header), file) == AMV_HEADER_BYTES;
    }
    for (second = 0; ok && second < SECONDS; ++second) {
        int32_t bytes;
        size_t i;
        for (i = 0; i < pictureBytes * FPS; ++i) {
            size_t pixel = i / 3 % ((size_t)WIDTH * HEIGHT), frame = i / pictureBytes;
            /* The cast wraps at 256. The first pixel of frame 1 in second 1 gets blue 0 + 0 + 8 +
               96 = 104, green 164 and red 224. */
            pictures[i] = (uint8_t)(pixel % WIDTH + (i % 3) * 60 + frame * 8 + second * 96);
        }
        for (i = 0; i < RATE; ++i)
            sound[i] = (int16_t)(8000.0 * sin(6.283185307179586 * 440.0 * (double)(second * RATE + i) / RATE));
        input.sound = sound;
        input.pictureCount = FPS;
        input.pictures = pictures;
        bytes = AmvEncoder(&input, chunks, &state);
        ok = bytes > 0 && fwrite(chunks, 1, (size_t)bytes, file) == (size_t)bytes;
    }
    /* Tests the resources again instead of ok: a failed write clears ok after the state was set
       up, and without these resources the state was never filled. */
    if (pictures && sound && chunks && file)
        AmvEncoderClose(&state);
    /* Buffered bytes may reach the disk only here, so a failed close counts as a failed write. */
    if (file && fclose(file) != 0)
        ok = 0;
    free(pictures);
    free(sound);
    free(chunks);
    if (!ok) {
        fprintf(stderr, "write_amv: could not write %s\n", path);
        return 1;
    }
    printf("write_amv: wrote %s\n", path);
    return 0;
}
