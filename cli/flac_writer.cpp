/*
 * Feeds interleaved 16-bit samples to libFLAC's stream encoder and passes the encoded bytes on to
 * an OutputFile through callbacks. start() sets the encoder up and registers the callbacks with
 * the writer itself as their context, write() widens and encodes one block, and finish() ends the
 * stream; they are meant to be called in that order. When an output write fails inside a callback,
 * its reason is kept in writeError and reported in place of libFLAC's own state text.
 */
#include "cli/flac_writer.h"

#include <FLAC/stream_encoder.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <string_view>

namespace wavemoor::render {
namespace {

FLAC__StreamEncoder* encoderOf(void* p) { return static_cast<FLAC__StreamEncoder*>(p); }

FLAC__StreamEncoderWriteStatus writeBytes(const FLAC__StreamEncoder*, const FLAC__byte buffer[], size_t bytes, uint32_t,
                                          uint32_t, void* data) {
  auto* self = static_cast<FlacWriter*>(data);
  std::string error;
  if (!self->output().write(buffer, bytes, error)) {
    // The callback can hand libFLAC only a status, so the reason is kept here for start(), write()
    // or finish() to report.
    self->writeError = error;
    return FLAC__STREAM_ENCODER_WRITE_STATUS_FATAL_ERROR;
  }
  return FLAC__STREAM_ENCODER_WRITE_STATUS_OK;
}

// Seeking lets the encoder go back to the header once the count and MD5 sum
// are known; a pipe or terminal cannot, and the header keeps the estimate.
FLAC__StreamEncoderSeekStatus seekTo(const FLAC__StreamEncoder*, FLAC__uint64 offset, void* data) {
  const int fd = static_cast<FlacWriter*>(data)->output().descriptor();
  if (fd < 0 || ::lseek(fd, static_cast<off_t>(offset), SEEK_SET) < 0)
    return FLAC__STREAM_ENCODER_SEEK_STATUS_UNSUPPORTED;
  return FLAC__STREAM_ENCODER_SEEK_STATUS_OK;
}

FLAC__StreamEncoderTellStatus tellAt(const FLAC__StreamEncoder*, FLAC__uint64* offset, void* data) {
  const int fd = static_cast<FlacWriter*>(data)->output().descriptor();
  // A missing descriptor gives the same -1 as an lseek on a pipe, so both end as UNSUPPORTED
  // below.
  const off_t at = fd < 0 ? -1 : ::lseek(fd, 0, SEEK_CUR);
  if (at < 0) return FLAC__STREAM_ENCODER_TELL_STATUS_UNSUPPORTED;
  *offset = static_cast<FLAC__uint64>(at);
  return FLAC__STREAM_ENCODER_TELL_STATUS_OK;
}

std::string encoderError(FLAC__StreamEncoder* encoder, const std::string& writeError) {
  if (!writeError.empty()) return writeError;
  return std::string("FLAC encoder: ") + FLAC__StreamEncoderStateString[FLAC__stream_encoder_get_state(encoder)];
}

}  // namespace

FlacWriter::FlacWriter(OutputFile& out) : out_(out), encoder_(FLAC__stream_encoder_new()) {}

FlacWriter::~FlacWriter() {
  if (encoder_ != nullptr) FLAC__stream_encoder_delete(encoderOf(encoder_));
}

bool FlacWriter::start(std::int32_t sampleRate, std::uint64_t totalSamples, std::string& error, std::int32_t channels) {
  FLAC__StreamEncoder* encoder = encoderOf(encoder_);
  // The constructor cannot report a failed allocation, so a null encoder is first noticed here.
  if (encoder == nullptr) {
    error = "FLAC encoder: out of memory";
    return false;
  }
  channels_ = channels;
  // libFLAC takes these settings only before the stream is initialised.
  FLAC__stream_encoder_set_channels(encoder, static_cast<uint32_t>(channels));
  FLAC__stream_encoder_set_bits_per_sample(encoder, 16);
  FLAC__stream_encoder_set_sample_rate(encoder, static_cast<uint32_t>(sampleRate));
  FLAC__stream_encoder_set_compression_level(encoder, 5);
  FLAC__stream_encoder_set_total_samples_estimate(encoder, totalSamples);
  const FLAC__StreamEncoderInitStatus status =
      FLAC__stream_encoder_init_stream(encoder, writeBytes, seekTo, tellAt, nullptr, this);
  if (status != FLAC__STREAM_ENCODER_INIT_STATUS_OK) {
    error =
        writeError.empty() ? std::string("FLAC encoder: ") + FLAC__StreamEncoderInitStatusString[status] : writeError;
    return false;
  }
  // Set only after a successful init, so finish() does nothing for a stream that never began.
  started_ = true;
  return true;
}

bool FlacWriter::write(const std::int16_t* samples, std::int32_t count, std::string& error) {
  // libFLAC wants 32-bit values, and `count` is in frames: 4096 stereo frames become 8192 values.
  wide_.assign(samples, samples + static_cast<std::ptrdiff_t>(count) * channels_);
  if (!FLAC__stream_encoder_process_interleaved(encoderOf(encoder_), wide_.data(), static_cast<uint32_t>(count))) {
    error = encoderError(encoderOf(encoder_), writeError);
    return false;
  }
  return true;
}

bool FlacWriter::finish(std::string& error) {
  if (!started_) return true;
  // Cleared before the call, so a second finish() returns true without touching the encoder again.
  started_ = false;
  if (!FLAC__stream_encoder_finish(encoderOf(encoder_))) {
    error = encoderError(encoderOf(encoder_), writeError);
    return false;
  }
  return true;
}

bool wantsFlac(const std::string& outputName) {
  constexpr std::string_view kSuffix = ".flac";
  // A name that is nothing but ".flac" does not count; "a.flac", with 6 characters against 5,
  // does.
  if (outputName.size() <= kSuffix.size()) return false;
  const std::string_view tail = std::string_view(outputName).substr(outputName.size() - kSuffix.size());
  return std::equal(tail.begin(), tail.end(), kSuffix.begin(),
                    [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) == b; });
}

}  // namespace wavemoor::render
