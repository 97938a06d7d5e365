// Filter coefficient curves of the two chip models.
//
// The cutoff follows an exponential curve of the 11-bit cutoff register; the
// 6581's curve is flat up to register value 190 and then rises more steeply.
// The resonance is the feedback of the band-pass integrator: the 8580's falls
// by a factor 2^(1/8) per nibble, the 6581's is 1.41 up to nibble 5 and 8/n
// above.
#include <cmath>
#include <cstring>

#include "engine/sid_filter.h"
#include "engine/tansy.h"

namespace tansy::sid {

std::int32_t computeCutoff(std::int32_t model, std::int32_t c) {
  if (model == 8580) {
    const float p = static_cast<float>(c) * cutoff_ratio_8580;
    return static_cast<std::int32_t>((1.0 - std::exp(static_cast<double>(p))) * 65536.0);
  }
  double t = 0.0;
  if (c >= 192) {
    const float p = static_cast<float>(c - 192) * cutoff_ratio_6581;
    t = 1.0 - std::exp(static_cast<double>(p));
  }
  return static_cast<std::int32_t>((static_cast<double>(cutoff_bias_6581) + t) * 65536.0);
}

std::int32_t computeResonance(std::int32_t model, std::uint8_t reg17) {
  const int n = reg17 >> 4;
  if (model == 8580) return static_cast<std::int32_t>(std::pow(2.0, (4 - n) / 8.0) * 256.0);
  const double r = reg17 > 0x5F ? 8.0 / n : 1.41;
  return static_cast<std::int32_t>(r * 256.0);
}

CoefficientTables coefficientTables;

namespace {

bool sameBits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

}  // namespace

void prepareCoefficientTables() {
  CoefficientTables& t = coefficientTables;
  if (t.built && sameBits(t.ratio8580, cutoff_ratio_8580) && sameBits(t.ratio6581, cutoff_ratio_6581) &&
      sameBits(t.bias6581, cutoff_bias_6581))
    return;
  for (std::int32_t c = 2; c <= 2049; ++c) {
    t.cutoff8580[c] = computeCutoff(8580, c);
    t.cutoff6581[c] = computeCutoff(6581, c);
  }
  for (int n = 0; n < 16; ++n) {
    t.resonance8580[n] = computeResonance(8580, static_cast<std::uint8_t>(n << 4));
    t.resonance6581[n] = computeResonance(6581, static_cast<std::uint8_t>(n << 4));
  }
  t.ratio8580 = cutoff_ratio_8580;
  t.ratio6581 = cutoff_ratio_6581;
  t.bias6581 = cutoff_bias_6581;
  t.built = true;
}

// Only the nibble matters on the 8580; on the 6581 the whole register is
// compared with $5F, which is the same as the nibble being 6 or more.
std::int32_t resonanceCoefficient(std::int32_t model, std::uint8_t reg17) {
  prepareCoefficientTables();
  const CoefficientTables& t = coefficientTables;
  return model == 8580 ? t.resonance8580[reg17 >> 4] : t.resonance6581[reg17 >> 4];
}

std::int32_t cutoffCoefficient(std::int32_t model, std::int32_t c) {
  prepareCoefficientTables();
  const CoefficientTables& t = coefficientTables;
  return model == 8580 ? t.cutoff8580[c] : t.cutoff6581[c];
}

}  // namespace tansy::sid
