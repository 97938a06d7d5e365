// The mute mask and the stereo pan law.
#include "engine/voices.h"

#include <algorithm>

namespace tansy {

std::uint32_t voice_mute = 0;

ChipGains stereoGains(std::int32_t chips, std::int32_t width) {
  const std::int32_t w = std::clamp(width, 0, kFullWidth);
  ChipGains g{{kFullWidth, kFullWidth, kFullWidth}, {kFullWidth, kFullWidth, kFullWidth}};
  if (chips < 2) return g;      // one chip: the centre
  g.right[0] = kFullWidth - w;  // chip 1 to the left
  g.left[1] = kFullWidth - w;   // chip 2 to the right
  return g;                     // chip 3 stays in the centre
}

}  // namespace tansy
