// FLAC output of the renderer: 16-bit samples (mono, or stereo interleaved) at the engine's rate,
// losslessly encoded with libFLAC into an already opened output file. Where
// the output can seek (a regular file), the stream's header is completed at
// the end with the real sample count and the samples' MD5 sum; on a pipe the
// header keeps the count given up front.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "cli/output_file.h"

namespace wavemoor::render {

class FlacWriter {
 public:
  explicit FlacWriter(OutputFile& out);
  FlacWriter(const FlacWriter&) = delete;
  FlacWriter& operator=(const FlacWriter&) = delete;
  ~FlacWriter();

  // Starts the stream; `totalSamples` (sample frames) goes into the header.
  bool start(std::int32_t sampleRate, std::uint64_t totalSamples, std::string& error, std::int32_t channels = 1);
  // `count` sample frames, each `channels` samples, left first.
  bool write(const std::int16_t* samples, std::int32_t count, std::string& error);
  // Flushes the last block and completes the header.
  bool finish(std::string& error);

  // libFLAC's callbacks reach the output through these.
  OutputFile& output() { return out_; }
  std::string writeError;

 private:
  OutputFile& out_;
  void* encoder_ = nullptr;  // FLAC__StreamEncoder
  bool started_ = false;
  std::int32_t channels_ = 1;
  std::vector<std::int32_t> wide_;  // the samples as libFLAC takes them
};

// True when the output's name asks for FLAC: it ends in ".flac", in any case.
bool wantsFlac(const std::string& outputName);

}  // namespace wavemoor::render
