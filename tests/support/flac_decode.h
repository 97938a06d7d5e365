// Decodes a FLAC file of 16-bit samples (stereo interleaved) with libFLAC, for tests that
// compare an encoded render with the engine's samples.
#pragma once

#include <FLAC/stream_decoder.h>

#include <cstdint>
#include <string>
#include <vector>

namespace wavemoor_test {

struct DecodedFlac {
  bool ok = false;
  std::uint32_t sampleRate = 0;
  std::uint32_t channels = 0;
  std::uint32_t bitsPerSample = 0;
  std::uint64_t headerSamples = 0;  // the count STREAMINFO gives
  std::vector<std::int16_t> samples;
};

inline DecodedFlac decodeFlac(const std::string& path) {
  DecodedFlac result;
  FLAC__StreamDecoder* decoder = FLAC__stream_decoder_new();
  if (decoder == nullptr) return result;
  FLAC__stream_decoder_set_md5_checking(decoder, true);
  const auto onFrame = [](const FLAC__StreamDecoder*, const FLAC__Frame* frame, const FLAC__int32* const buffer[],
                          void* data) {
    auto* out = static_cast<DecodedFlac*>(data);
    for (std::uint32_t i = 0; i < frame->header.blocksize; ++i)
      for (std::uint32_t c = 0; c < frame->header.channels; ++c)  // stereo: left, right in turn
        out->samples.push_back(static_cast<std::int16_t>(buffer[c][i]));
    return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
  };
  const auto onMetadata = [](const FLAC__StreamDecoder*, const FLAC__StreamMetadata* meta, void* data) {
    if (meta->type != FLAC__METADATA_TYPE_STREAMINFO) return;
    auto* out = static_cast<DecodedFlac*>(data);
    out->sampleRate = meta->data.stream_info.sample_rate;
    out->channels = meta->data.stream_info.channels;
    out->bitsPerSample = meta->data.stream_info.bits_per_sample;
    out->headerSamples = meta->data.stream_info.total_samples;
  };
  const auto onError = [](const FLAC__StreamDecoder*, FLAC__StreamDecoderErrorStatus, void* data) {
    static_cast<DecodedFlac*>(data)->ok = false;
  };
  if (FLAC__stream_decoder_init_file(decoder, path.c_str(), onFrame, onMetadata, onError, &result) ==
      FLAC__STREAM_DECODER_INIT_STATUS_OK) {
    result.ok = true;
    // finish() reports a mismatch of the header's MD5 sum with the samples.
    if (!FLAC__stream_decoder_process_until_end_of_stream(decoder)) result.ok = false;
    if (!FLAC__stream_decoder_finish(decoder)) result.ok = false;
  }
  FLAC__stream_decoder_delete(decoder);
  return result;
}

}  // namespace wavemoor_test
