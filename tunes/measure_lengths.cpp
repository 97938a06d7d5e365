// Build-time tool: finds how long each shipped tune plays before it repeats and
// writes the song-length database beside the tunes.
//
//   measure_lengths OUTPUT TUNE.sid...
//
// Each subtune is run frame by frame in the engine (play calls only, no
// sound), recording what the chips play after every frame. The tune's length
// is the time up to the frame from which the rest of the recording repeats
// what came before, with the shortest such period. A tune that does not
// repeat within the recording gets no entry.
#include <cstdint>
#include <cstdio>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/tansy.h"
#include "library/songlengths.h"
#include "library/tune_file.h"

namespace {

constexpr std::int32_t kRate = 44100;                   // what the engine is set up for
constexpr std::int64_t kLongestFrames = 12 * 60 * 100;  // 12 minutes at 100 frames a second
// A period shorter than this (20 s at 50 frames a second) is a held or
// repeated bar, not the tune starting over.
constexpr std::int64_t kMinPeriod = 1000;

// What the listener hears of one frame, after the play call: each voice's
// pitch, control (waveform, gate) and envelope registers, and each chip's
// routing, resonance, filter mode and volume. Pulse widths and filter cutoffs
// are left out: their sweeps run on across the tune's loop, so a second pass
// differs in timbre only and is still heard as the tune starting over.
std::uint64_t hashSound() {
  std::uint64_t h = 1469598103934665603ull;  // FNV-1a
  const auto mix = [&h](std::uint32_t address) { h = (h ^ tansy::memory[address & 0xFFFF]) * 1099511628211ull; };
  for (std::int32_t c = 0; c < tansy::SIDamount && c < 3; ++c) {
    const std::uint32_t base = tansy::SID_address[c];
    for (std::uint32_t v = 0; v < 3; ++v)
      for (const std::uint32_t r : {0u, 1u, 4u, 5u, 6u}) mix(base + v * 7 + r);
    mix(base + 0x17);
    mix(base + 0x18);
  }
  return h;
}

// Milliseconds before subtune `sub` (from 0) repeats; -1 when it does not.
// The frames' register pictures are recorded for up to kLongestFrames; the
// length is the first frame F from which kMatchFrames frames equal those
// from an earlier frame E (and the rest of the recording repeats with the
// period F - E).
std::int64_t measure(const std::vector<std::uint8_t>& tune, std::int32_t sub) {
  tansy::tansy_init(kRate);
  if (tansy::sid_load(tune.data(), static_cast<std::int32_t>(tune.size()), sub) != 0) return -1;
  std::vector<std::uint64_t> pictures;
  std::vector<std::int64_t> startSample;  // sample at which each frame starts
  std::int64_t samples = 0;
  for (std::int64_t frame = 0; frame < kLongestFrames; ++frame) {
    startSample.push_back(samples);
    tansy::sid_skip_frames(1);
    pictures.push_back(hashSound());
    samples += tansy::frame_sampleperiod;
  }
  const auto n = static_cast<std::int64_t>(pictures.size());
  // The shortest period first: the loop of the whole tune, not a repeated bar.
  for (std::int64_t period = kMinPeriod; period < n / 2; ++period) {
    // Frames from the end backwards that repeat with this period.
    std::int64_t f = n - 1;
    while (f - period >= 0 && pictures[static_cast<std::size_t>(f)] == pictures[static_cast<std::size_t>(f - period)])
      --f;
    const std::int64_t loopStart = f + 1;                                // first frame of the second pass
    if (loopStart - period < 0 || n - loopStart < period * 2) continue;  // must repeat at least twice more
    // Milliseconds of sound: the samples at their true rate (22 cycles each).
    return static_cast<std::int64_t>(static_cast<double>(startSample[static_cast<std::size_t>(loopStart)]) * 1000.0 /
                                     tansy::sid_sample_rate());
  }
  return -1;
}

std::string lengthText(std::int64_t ms) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%lld:%02lld.%03lld", static_cast<long long>(ms / 60000),
                static_cast<long long>(ms / 1000 % 60), static_cast<long long>(ms % 1000));
  return buf;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: measure_lengths OUTPUT TUNE.sid...\n");
    return 2;
  }
  std::string text = "[Database]\n";
  for (int i = 2; i < argc; ++i) {
    const std::string path = argv[i];
    std::vector<std::uint8_t> tune;
    std::string error;
    if (!wavemoor::readFileBounded(path, wavemoor::kTuneFileLimit, tune, &error)) {
      std::fprintf(stderr, "measure_lengths: %s: %s\n", path.c_str(), error.c_str());
      return 1;
    }
    tansy::tansy_init(kRate);
    if (tansy::sid_load(tune.data(), static_cast<std::int32_t>(tune.size()), 0) != 0) {
      std::fprintf(stderr, "measure_lengths: %s: not a tune file\n", path.c_str());
      return 1;
    }
    const std::int32_t count = tansy::sid_subtune_count();
    std::string lengths;
    bool known = true;
    for (std::int32_t sub = 0; sub < count && known; ++sub) {
      const std::int64_t ms = measure(tune, sub);
      if (ms <= 0)
        known = false;
      else {
        if (sub) lengths += ' ';
        lengths += lengthText(ms);
      }
    }
    const std::string name = path.substr(path.find_last_of('/') + 1);
    if (!known) {
      std::fprintf(stderr, "measure_lengths: %s does not repeat; no entry\n", name.c_str());
      continue;
    }
    const auto md5 = wavemoor::library::md5OfBytes(tune.data(), tune.size());
    text += "; /" + name + "\n" + wavemoor::library::md5Hex(md5).toStdString() + "=" + lengths + "\n";
  }
  std::FILE* out = std::fopen(argv[1], "wb");
  if (!out || std::fwrite(text.data(), 1, text.size(), out) != text.size() || std::fclose(out) != 0) {
    std::fprintf(stderr, "measure_lengths: cannot write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
