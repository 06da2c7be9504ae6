// AVX2 forms of the tile kernels (not yet specialised).
#include "video_coder.h"

namespace vidpack::video {
const VideoKernels *Avx2Kernels()
{
    return nullptr;
}
}  // namespace vidpack::video
