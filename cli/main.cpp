// wavemoor-render: renders a tune to a WAV file (or raw samples) with the
// player's engine, without a window.
#include <getopt.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "audio/endings.h"
#include "audio/resampler.h"
#include "audio/volume.h"
#include "cli/flac_writer.h"
#include "cli/output_file.h"
#include "cli/tune_input.h"
#include "cli/voice_options.h"
#include "engine/tansy.h"
#include "engine/voices.h"

namespace {

using wavemoor::render::OutputFile;

constexpr const char* kProgram = "wavemoor-render";
// The rate the engine is set up for: samples of 22 cycles, whose true rate
// is the machine's clock over 22 (44784 Hz for PAL).
constexpr std::int32_t kEngineSetupRate = 44100;
constexpr double kHighestRate = 384000.0;   // bound for --rate
constexpr std::int32_t kBlock = 4096;       // samples per engine call
constexpr double kLongest = 24.0 * 3600.0;  // bound for --seconds and --seek
// Frames skipped per engine call during a seek; between calls a signal is
// looked at. 250 frames are 5 s of the tune, well under a tenth of a second
// of work even for a play routine that never returns.
constexpr std::int32_t kSeekChunk = 250;
constexpr int kStatusFileError = 1;
constexpr int kStatusUsage = 2;

constexpr const char* kUsage =
    "usage: wavemoor-render [options] TUNE.sid\n"
    "  -o, --output FILE   output file (\"-\" = standard output); default: the tune's file name with .wav, in the "
    "working folder\n"
    "  -t, --seconds S     seconds to render (decimals allowed); default: the tune's playing time as the\n"
    "                      player knows it, 180 for tunes it does not know\n"
    "      --fade S        fade out over the last S seconds (half the length when it is shorter than 2 x S); "
    "default: a hard cut\n"
    "  -s, --seek T        start T seconds in, reached as the player seeks: after the load, trunc(T x 50) frames are "
    "skipped silently\n"
    "  -v, --volume V      scale the samples as the player's volume does (0 to 1; default 1, samples unchanged)\n"
    "      --raw           headerless signed 16-bit little-endian samples instead of WAV (left, right in turn with "
    "--stereo)\n"
    "      --rate HZ       resample to HZ (e.g. 44100, 48000); default: the engine's samples untouched at their true\n"
    "                      rate, 44784 Hz for PAL tunes and 46488 Hz for NTSC tunes\n"
    "      --clock C       the machine: pal or ntsc (default: as the tune's header says; PAL when it says both\n"
    "                      or nothing)\n"
    "      --model M       every chip's model: 6581 or 8580 (default: as the tune's header says)\n"
    "                      (an output name ending in .flac gives FLAC, lossless, of the same samples)\n"
    "      --subtune N     the subtune to play, counted from 1 (default 1, the player's choice)\n"
    "      --mute LIST     voices to leave out of the mix, counted from 1 chip by chip (4 = chip 2, voice 1): e.g. "
    "1,5\n"
    "      --stereo        16-bit stereo: chip 1 left, chip 2 right, chip 3 in the centre\n"
    "      --width W       stereo width, 0 (both sides the mono mix) to 1 (chips 1 and 2 apart; the default)\n"
    "      --classic       the classic rules: every tune's play routine once a frame, no interrupt model\n"
    "      --songlengths FILE  song-length database to consult first (the tune's collection's\n"
    "                      DOCUMENTS/Songlengths.md5 and the one beside the tune are found on their own)\n"
    "  -i, --info          print the tune's header and the engine's view of it after loading, one \"key: value\" line "
    "each, and exit\n"
    "  -q, --quiet         no progress line\n"
    "      --progress      \"progress: DONE TOTAL\" lines (in samples) on standard error, for programs\n"
    "  -h, --help\n";

// The command line's wishes, with the defaults that hold when an option is absent. parseOptions()
// checks the ranges; the subtune and the mute list can be checked against the tune only after
// main() has loaded it.
struct Options {
  std::string tune;
  std::string output;
  std::string songLengths;
  double seconds = -1.0;  // negative: the tune's default length
  double fade = 0.0;      // seconds of fade-out at the end; 0: a hard cut
  double seek = 0.0;
  float volume = 1.0f;
  // Counted from 1 here; main() passes one less to the engine.
  int subtune = 1;
  bool raw = false;
  double rate = 0.0;  // 0: the engine's true rate, untouched
  // 0 when --clock is not given; main() hands the value to the engine as it stands, and does the
  // same with `model`.
  std::int32_t clock = 0;
  std::int32_t model = 0;
  bool stereo = false;
  double width = 1.0;
  std::string mute;  // the --mute list, checked against the tune's voices once it is loaded
  bool classic = false;
  bool info = false;
  bool quiet = false;
  bool progressLines = false;
};

// Holds the signal's number rather than a plain flag, because stopBySignal() raises the same
// signal again. A handler may portably write only an object of this kind.
volatile std::sig_atomic_t gInterrupted = 0;
extern "C" void onSignal(int sig) { gInterrupted = sig; }

// Without SA_RESTART, so that a signal also ends a wait in a system call.
void catchSignals() {
  struct sigaction sa {};
  sa.sa_handler = onSignal;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = 0;
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) ::sigaction(sig, &sa, nullptr);
}

// Ends the render the way the signal would have: the temporary file removed
// first, then the signal's own default action (the shell sees 128 + N).
int stopBySignal(OutputFile* out) {
  // The pointer is null when the signal came before an output file was opened.
  if (out != nullptr) out->discard();
  const int sig = gInterrupted;
  // The default action must be back before the raise; otherwise onSignal() would merely note the
  // signal again and the process would go on.
  std::signal(sig, SIG_DFL);
  std::raise(sig);
  return 128 + sig;
}

// An empty `problem` prints the usage text alone. The status is returned so that callers can
// report and leave in one statement.
int usageError(const std::string& problem) {
  if (!problem.empty()) std::fprintf(stderr, "%s: %s\n", kProgram, problem.c_str());
  std::fputs(kUsage, stderr);
  return kStatusUsage;
}

int fileError(const std::string& path, const std::string& reason) {
  std::fprintf(stderr, "%s: %s: %s\n", kProgram, path.c_str(), reason.c_str());
  return kStatusFileError;
}

// Accepts the text only if all of it is one number within low and high, both included, and leaves
// `out` untouched otherwise. "12x" fails because `end` stops at the x, and "1e999" because strtod
// sets errno. A NaN would slip past both range comparisons, so isfinite() has to catch it.
bool parseNumber(const char* text, double low, double high, double& out) {
  char* end = nullptr;
  errno = 0;
  const double v = std::strtod(text, &end);
  if (end == text || *end != '\0' || errno != 0 || !std::isfinite(v) || v < low || v > high) return false;
  out = v;
  return true;
}

// Returns -1 when the options are fine, else the exit status.
int parseOptions(int argc, char** argv, Options& o) {
  // Codes for options without a short form start above any character value, so they cannot collide
  // with letters such as 'o' or 't'.
  enum {
    kRaw = 256,
    kSubtune,
    kProgress,
    kMute,
    kStereo,
    kWidth,
    kClassic,
    kSongLengths,
    kRate,
    kClock,
    kModel,
    kFade
  };
  static const option longOptions[] = {{"output", required_argument, nullptr, 'o'},
                                       {"seconds", required_argument, nullptr, 't'},
                                       {"seek", required_argument, nullptr, 's'},
                                       {"volume", required_argument, nullptr, 'v'},
                                       {"raw", no_argument, nullptr, kRaw},
                                       {"rate", required_argument, nullptr, kRate},
                                       {"fade", required_argument, nullptr, kFade},
                                       {"clock", required_argument, nullptr, kClock},
                                       {"model", required_argument, nullptr, kModel},
                                       {"subtune", required_argument, nullptr, kSubtune},
                                       {"mute", required_argument, nullptr, kMute},
                                       {"stereo", no_argument, nullptr, kStereo},
                                       {"width", required_argument, nullptr, kWidth},
                                       {"info", no_argument, nullptr, 'i'},
                                       {"quiet", no_argument, nullptr, 'q'},
                                       {"help", no_argument, nullptr, 'h'},
                                       {"progress", no_argument, nullptr, kProgress},
                                       {"classic", no_argument, nullptr, kClassic},
                                       {"songlengths", required_argument, nullptr, kSongLengths},
                                       {nullptr, 0, nullptr, 0}};
  // getopt's own messages are turned off because usageError() prints them. The leading ':' in the
  // option string below makes a missing value come back as ':' instead of '?'.
  opterr = 0;
  int c = 0;
  while ((c = getopt_long(argc, argv, ":o:t:s:v:iqh", longOptions, nullptr)) != -1) {
    // Holds a value that still needs a conversion or a further check before it goes into the
    // options.
    double v = 0;
    switch (c) {
      case 'o':
        if (*optarg == '\0') return usageError("empty output file name");
        o.output = optarg;
        break;
      case 't':
        // The lower bound of 0 keeps negative lengths out, so a negative `seconds` can only mean
        // that none was given.
        if (!parseNumber(optarg, 0.0, kLongest, o.seconds))
          return usageError("bad length of time: " + std::string(optarg));
        break;
      case 's':
        if (!parseNumber(optarg, 0.0, kLongest, o.seek)) return usageError("bad seek time: " + std::string(optarg));
        break;
      case 'v':
        if (!parseNumber(optarg, 0.0, 1.0, v)) return usageError("bad volume: " + std::string(optarg));
        o.volume = static_cast<float>(v);
        break;
      case kRaw: o.raw = true; break;
      case kFade:
        if (!parseNumber(optarg, 0.0, kLongest, o.fade)) return usageError("bad fade: " + std::string(optarg));
        break;
      case kRate:
        // Only whole rates pass, as the output headers store the rate as an integer: 48000 is
        // taken, 44100.5 is not. The lower bound also keeps 0 free to mean "not resampled".
        if (!parseNumber(optarg, 1000.0, kHighestRate, o.rate) || o.rate != std::floor(o.rate))
          return usageError("bad sample rate: " + std::string(optarg));
        break;
      case kClock:
        if (std::strcmp(optarg, "pal") == 0)
          o.clock = tansy::kPalClock;
        else if (std::strcmp(optarg, "ntsc") == 0)
          o.clock = tansy::kNtscClock;
        else
          return usageError("bad clock (pal or ntsc): " + std::string(optarg));
        break;
      case kModel:
        if (std::strcmp(optarg, "6581") == 0)
          o.model = 6581;
        else if (std::strcmp(optarg, "8580") == 0)
          o.model = 8580;
        else
          return usageError("bad model (6581 or 8580): " + std::string(optarg));
        break;
      case kClassic: o.classic = true; break;
      case kSubtune:
        // The upper bound is the largest 32-bit int, so the cast below cannot overflow; 1.5 is
        // refused by the floor test.
        if (!parseNumber(optarg, 1.0, 2147483647.0, v) || v != std::floor(v))
          return usageError("bad subtune: " + std::string(optarg));
        o.subtune = static_cast<int>(v);
        break;
      case kMute:
        // Only emptiness is checked here, since the number of voices depends on the tune's chips.
        o.mute = optarg;
        if (o.mute.empty()) return usageError("no voice given to --mute");
        break;
      case kStereo: o.stereo = true; break;
      case kWidth:
        if (!parseNumber(optarg, 0.0, 1.0, o.width)) return usageError("bad stereo width: " + std::string(optarg));
        break;
      case kSongLengths: o.songLengths = optarg; break;
      case 'i': o.info = true; break;
      case 'q': o.quiet = true; break;
      case kProgress: o.progressLines = true; break;
      // Help that was asked for goes to standard output with status 0, unlike the usage text after
      // an error. main() leaves on any status from 0 up.
      case 'h': std::fputs(kUsage, stdout); return 0;
      case ':': return usageError(std::string("option needs a value: ") + argv[optind - 1]);
      default: return usageError(std::string("unknown option: ") + argv[optind - 1]);
    }
  }
  // Exactly one operand, the tune, may be left once the options are consumed.
  if (optind != argc - 1) return usageError(optind >= argc ? "no tune file given" : "more than one tune file given");
  o.tune = argv[optind];
  return -1;
}

// Takes the last path component and swaps its extension: "music/Tune.sid" gives "Tune.wav", in the
// working folder. Without a slash, npos + 1 wraps to 0 and the whole name is kept. A dot in first
// place is no extension, so ".sid" becomes ".sid.wav".
std::string defaultOutputName(const std::string& tune) {
  std::string name = tune.substr(tune.find_last_of('/') + 1);
  const auto dot = name.find_last_of('.');
  if (dot != std::string::npos && dot > 0) name.erase(dot);
  return name + ".wav";
}

std::string headerText(const char* s) { return wavemoor::render::headerLine(s); }

// The mask limits the number to four hex digits, so the text takes 6 bytes with its '$' and
// terminator and fits the buffer; 0xD420 gives "$D420".
std::string address(std::uint32_t a) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "$%04X", static_cast<unsigned>(a & 0xFFFF));
  return buf;
}

// Reads the engine's globals and queries, so it must run after a successful sid_load().
void printInfo(const std::string& tunePath) {
  using namespace tansy;
  std::printf("title: %s\n", headerText(sid_title()).c_str());
  std::printf("author: %s\n", headerText(sid_author()).c_str());
  std::printf("released: %s\n", headerText(sid_info()).c_str());
  std::printf("subtunes: %d\n", sid_subtune_count());
  // The engine counts subtunes from 0, the command line and this listing from 1.
  std::printf("subtune: %d\n", subtune + 1);
  std::printf("chips: %d\n", SIDamount);
  std::printf("model: %d\n", SID_model[0]);
  std::string models;
  for (int chip = 0; chip < SIDamount; ++chip) {
    if (chip > 0) models += ' ';
    models += std::to_string(SID_model[chip]);
  }
  std::printf("models: %s\n", models.c_str());
  std::printf("clock: %s\n", sid_ntsc() ? "NTSC" : "PAL");
  std::printf("rate: %.6g\n", sid_sample_rate());
  // A zero address is printed as "none".
  std::printf("sid2: %s\n", SID_address[1] ? address(SID_address[1]).c_str() : "none");
  std::printf("sid3: %s\n", SID_address[2] ? address(SID_address[2]).c_str() : "none");
  std::printf("load: %s\n", address(sid_load_address()).c_str());
  std::printf("init: %s\n", address(initaddr).c_str());
  std::printf("play: %s\n", address(playaddf).c_str());
  std::printf("play-call: %s\n", address(playaddr).c_str());
  std::printf("timing: %s\n", sid_cia_timing() ? "cia" : "frame-rate");
  std::printf("frame: %d\n", frame_sampleperiod);
  std::printf("interrupts: %s\n", sid_uses_interrupts() ? "yes" : "no");
  std::printf("lengths: %s\n", wavemoor::render::lengthsText(tunePath).c_str());
}

// Stores the low byte first by shifting, whatever the machine's own byte order: 44100, or 0xAC44,
// becomes 44 AC. Bits above the lowest 16 are dropped.
void putLE16(std::uint8_t* p, std::uint32_t v) {
  p[0] = static_cast<std::uint8_t>(v);
  p[1] = static_cast<std::uint8_t>(v >> 8);
}
void putLE32(std::uint8_t* p, std::uint32_t v) {
  putLE16(p, v & 0xFFFF);
  putLE16(p + 2, v >> 16);
}

// RIFF/WAVE header of a PCM, 16-bit stream of `samples` sample frames of
// `channels` channels (interleaved).
void wavHeader(std::uint8_t (&h)[44], std::uint32_t samples, std::uint32_t channels, std::uint32_t rate) {
  // The product is 32 bits wide; render() refuses longer WAV output before it gets here. One
  // second of stereo at 44784 Hz is 44784 * 2 * 2 = 179136 bytes.
  const std::uint32_t dataBytes = samples * 2 * channels;
  std::memcpy(h, "RIFF", 4);
  // The RIFF size leaves out its own first 8 bytes, so it counts the other 36 header bytes and the
  // data.
  putLE32(h + 4, 36 + dataBytes);
  std::memcpy(h + 8, "WAVEfmt ", 8);
  putLE32(h + 16, 16);        // format chunk size
  putLE16(h + 20, 1);         // PCM
  putLE16(h + 22, channels);  // 1 mono, 2 stereo
  putLE32(h + 24, rate);
  putLE32(h + 28, rate * 2 * channels);  // bytes per second
  putLE16(h + 32, 2 * channels);         // bytes per sample frame
  putLE16(h + 34, 16);                   // bits per sample
  std::memcpy(h + 36, "data", 4);
  putLE32(h + 40, dataBytes);
}

// Reports on standard error in two independent forms: a line redrawn in place for a person, and
// whole lines for a program. render() calls update() after each block written and finish() before
// any other message, so that the message does not run into the redrawn line.
class Progress {
 public:
  Progress(bool enabled, bool lines, std::int64_t total, double rate)
      : enabled_(enabled), lines_(lines), total_(total), rate_(rate), start_(Clock::now()) {}

  void update(std::int64_t done) {
    if (lines_) line(done);
    if (!enabled_) return;
    const auto now = Clock::now();
    const double elapsed = std::chrono::duration<double>(now - start_).count();
    // Nothing is drawn in the first second, so short renders stay quiet, and after that at most
    // five times a second. It also keeps `elapsed` well away from zero for the division below.
    if (elapsed < 1.0 || now - last_ < std::chrono::milliseconds(200)) return;
    last_ = now;
    const double seconds = static_cast<double>(done) / rate_;
    // The carriage return redraws the same line. With 447840 of 1343520 samples done at 44784 Hz
    // after 2 s, it shows 33%, 10.0 s and 5.0x realtime.
    std::fprintf(stderr, "\r%3d%%  %.1f s  %.1fx realtime ", static_cast<int>(total_ > 0 ? done * 100 / total_ : 100),
                 seconds, seconds / elapsed);
    shown_ = true;
  }
  void finish() {
    // The redrawn line has no newline of its own; one is added only if the line was ever shown.
    if (shown_) std::fputc('\n', stderr);
  }

 private:
  using Clock = std::chrono::steady_clock;
  // For a program watching the render: a whole line about every 50 ms, and the last block's.
  void line(std::int64_t done) {
    const auto now = Clock::now();
    // The time limit is waived once `done` reaches the total, so the watching program sees the
    // final count.
    if (done < total_ && now - lastLine_ < std::chrono::milliseconds(50)) return;
    lastLine_ = now;
    std::fprintf(stderr, "progress: %lld %lld\n", static_cast<long long>(done), static_cast<long long>(total_));
    std::fflush(stderr);
  }
  bool enabled_;
  bool lines_;
  Clock::time_point lastLine_{};
  bool shown_ = false;
  std::int64_t total_;
  double rate_;
  Clock::time_point start_;
  Clock::time_point last_{};
};

// Renders the loaded tune and returns the exit status. The output is opened first, then come the
// seek, the header and the sample blocks, and commit() last. On an early return a temporary file
// is removed by discard(), called directly or from OutputFile's destructor, so an existing target
// keeps its old contents.
int render(const Options& o) {
  const double seconds = o.seconds >= 0 ? o.seconds : wavemoor::render::defaultSeconds(o.tune, tansy::subtune + 1);
  // Seconds of sound: the samples of that many seconds at the rate written,
  // the engine's true rate unless another is asked for.
  const double engineRate = tansy::sid_sample_rate();
  const bool resampled = o.rate > 0.0;
  const double rate = resampled ? o.rate : engineRate;
  // File headers hold whole hertz, so the rate is rounded for them alone; sample counts use the
  // unrounded `rate`.
  const auto headerRate = static_cast<std::int32_t>(std::lround(rate));
  // The nearest whole sample, as the player counts the end.
  const std::int64_t total = wavemoor::audio::samplesIn(seconds, rate);
  const std::int32_t channels = o.stereo ? 2 : 1;
  const std::string target = o.output.empty() ? defaultOutputName(o.tune) : o.output;
  // --raw wins over a name ending in ".flac".
  const bool flac = !o.raw && wavemoor::render::wantsFlac(target);
  // WAV sizes are 32-bit fields, and the larger one is the data plus 36. A day of mono at 44100 Hz
  // would be 7620480000 bytes and is refused; raw and FLAC output have no such field to overflow.
  if (!o.raw && !flac && total * 2 * channels + 36 > 0xFFFFFFFFLL)
    return usageError("too long for a WAV file; use --raw");

  // Compared by device and inode, so another spelling of the path or a link is noticed too. This
  // has to come before the output is written, as commit() renames over the target.
  if (wavemoor::render::sameFile(o.tune, target))
    return fileError(target, "is the tune file itself; it would be overwritten");
  OutputFile out;
  // Must be set before open(), which can wait for a FIFO's reader and looks at this flag
  // meanwhile.
  out.setStopFlag(&gInterrupted);
  std::string error;
  // A false return can mean a signal as well as a real failure; interrupted() tells them apart
  // here and after the later writes.
  if (!out.open(target, error)) return out.interrupted() ? stopBySignal(&out) : fileError(target, error);

  // The seek in pieces, so that a signal ends even a seek of a day.
  for (std::int32_t frames = tansy::seek_frame_count(o.seek); frames > 0; frames -= kSeekChunk) {
    if (gInterrupted) return stopBySignal(&out);
    // The last piece is the remainder: 600 frames are skipped as 250, 250 and 100.
    tansy::sid_skip_frames(std::min(frames, kSeekChunk));
  }

  // Built for every format but started only for FLAC. It refers to `out`, so it is declared after
  // it and destroyed before it.
  wavemoor::render::FlacWriter flacOut(out);
  if (flac && !flacOut.start(headerRate, static_cast<std::uint64_t>(total), error, channels))
    return out.interrupted() ? stopBySignal(&out) : fileError(target, error);
  if (!o.raw && !flac) {
    // The sizes are written up front from `total`, so a WAV can go to a pipe without seeking back.
    // They hold because the loop below writes exactly `total` frames.
    std::uint8_t header[44];
    wavHeader(header, static_cast<std::uint32_t>(total), static_cast<std::uint32_t>(channels),
              static_cast<std::uint32_t>(headerRate));
    if (!out.write(header, sizeof header, error))
      return out.interrupted() ? stopBySignal(&out) : fileError(target, error);
  }

  // The redrawn line makes sense only on a terminal; the lines for programs are sent wherever
  // standard error goes.
  Progress progress(!o.quiet && ::isatty(STDERR_FILENO), o.progressLines, total, rate);
  // The source of samples, called directly or by the resampler through a plain function pointer,
  // with this object as the context. The fade is applied here, ahead of resampling and volume, so
  // its counts are in the engine's samples and not in those written.
  struct Engine {
    tansy::VoiceOutput how;
    bool stereo;
    // The fade, counted in the engine's samples of this render.
    std::int64_t at = 0, length = 0, span = 0;
    static void generate(void* context, std::int16_t* buffer, std::int32_t n) {
      auto& e = *static_cast<Engine*>(context);
      // Only the stereo path is given `how`, so --width has no effect on mono output.
      if (e.stereo)
        tansy::sid_generate_voices(buffer, n, e.how);
      else
        tansy::sid_generate(buffer, n);
      const std::int32_t channels = e.stereo ? 2 : 1;
      // Blocks that end before the fade begins are left alone. With 10 s at 44784 Hz and a 2 s
      // fade, length is 447840 and span 89568, so the fade starts at 358272; in blocks of 4096,
      // the one starting at 356352 is the first to be touched.
      if (e.span > 0 && e.at + n > e.length - e.span)
        for (std::int32_t i = 0; i < n; ++i) {
          const float gain = wavemoor::audio::fadeGain(e.at + i, e.length, e.span);
          for (std::int32_t c = 0; c < channels; ++c) {
            // Both samples of a frame get the same gain, which keeps the stereo balance through
            // the fade.
            std::int16_t& s = buffer[i * channels + c];
            s = static_cast<std::int16_t>(static_cast<float>(s) * gain);
          }
        }
      // Carried from call to call, and advanced for unfaded blocks too; the fade's position
      // depends on it.
      e.at += n;
    }
  } engine;
  // Counted at the engine's rate, unlike `total`: 10 s of a 44784 Hz tune written at 48000 Hz are
  // 447840 samples here and 480000 there.
  engine.length = wavemoor::audio::samplesIn(seconds, engineRate);
  engine.span = wavemoor::audio::fadeSpan(engine.length, wavemoor::audio::samplesIn(o.fade, engineRate));
  engine.how.stereo = engine.stereo = o.stereo;
  // Turns the width of 0 to 1 into the engine's integer scale, where kFullWidth stands for 1.
  engine.how.width = static_cast<std::int32_t>(std::lround(o.width * tansy::kFullWidth));
  wavemoor::audio::Resampler resampler;
  if (resampled && !resampler.open(engineRate, rate, channels, kBlock, /*primed=*/false)) {
    out.discard();
    return fileError(target, "cannot resample to " + std::to_string(headerRate) + " Hz");
  }
  // Sized for the larger case, stereo: 8192 values, or 16384 bytes, per block of 4096 frames. Mono
  // fills only half.
  std::int16_t samples[kBlock * 2];
  float converted[kBlock * 2];
  std::uint8_t bytes[kBlock * 4];
  // `done` counts sample frames at the rate written, not values or bytes.
  for (std::int64_t done = 0; done < total;) {
    // Looked at once per block, so a signal takes effect after at most one block of rendering.
    if (gInterrupted) {
      progress.finish();
      return stopBySignal(&out);
    }
    // The last block is cut to what remains: a total of 10000 goes out as 4096, 4096 and 1808
    // frames.
    const auto n = static_cast<std::int32_t>(std::min<std::int64_t>(kBlock, total - done));
    const std::int32_t values = n * channels;
    if (resampled) {
      resampler.pull(converted, n, Engine::generate, &engine);
      // The volume is applied during this conversion, so the loop below must not scale resampled
      // samples a second time.
      for (std::int32_t i = 0; i < values; ++i) samples[i] = wavemoor::audio::toSample(converted[i], o.volume);
    } else {
      Engine::generate(&engine, samples, n);
    }
    for (std::int32_t i = 0; i < values; ++i) {
      const std::int16_t s =
          !resampled && o.volume != 1.0f ? wavemoor::audio::scaleSample(samples[i], o.volume) : samples[i];
      samples[i] = s;  // what the FLAC encoder takes
      // The cast keeps the two's complement bits, so -2 is stored as FE FF.
      putLE16(bytes + 2 * i, static_cast<std::uint16_t>(s));
    }
    // The FLAC writer counts frames and the plain output bytes: a full stereo block is 4096 for
    // the one and 16384 for the other.
    if (flac ? !flacOut.write(samples, n, error) : !out.write(bytes, static_cast<std::size_t>(values) * 2, error)) {
      progress.finish();
      return out.interrupted() ? stopBySignal(&out) : fileError(target, error);
    }
    done += n;
    progress.update(done);
  }
  progress.finish();
  if (tansy::sid_played_by_classic_rules())
    std::fprintf(
        stderr,
        "wavemoor-render: %s: played by the classic rules (no change to the chips for 5 s on the interrupt model)\n",
        o.tune.c_str());
  // Has to come before commit(), since libFLAC still writes its last block and may go back to the
  // header, and commit() gives up the descriptor.
  if (flac && !flacOut.finish(error)) return out.interrupted() ? stopBySignal(&out) : fileError(target, error);
  // For a regular target, this rename is what makes the finished file appear under its own name.
  if (!out.commit(error)) return fileError(target, error);
  return 0;
}

}  // namespace

// Takes the tune from command line to render: options, file checks, engine setup, load, then the
// checks that need the loaded tune. Signal handlers come first, so that a later signal is only
// noted and then acted on at the next look at the flag.
int main(int argc, char** argv) {
  catchSignals();
  Options o;
  if (const int status = parseOptions(argc, argv, o); status >= 0) return status;

  std::vector<std::uint8_t> tune;
  std::string error;
  // Done ahead of printInfo() and render(), which both ask for the tune's playing times.
  if (!o.songLengths.empty() && !wavemoor::render::useSongLengths(o.songLengths, error))
    return fileError(o.songLengths, error);
  if (!wavemoor::render::readTune(o.tune, tune, error)) return fileError(o.tune, error);
  const std::string tooShort = "shorter than " + std::to_string(tansy::kHeaderBytes) + " bytes, not a tune file";
  // The size is checked before the header is looked at, so a file too short to hold one gets a
  // plain message.
  if (tune.size() < static_cast<std::size_t>(tansy::kHeaderBytes)) return fileError(o.tune, tooShort);
  if (const std::string why = wavemoor::render::headerProblem(o.tune, tune); !why.empty())
    return fileError(o.tune, why);

  tansy::tansy_init(kEngineSetupRate);
  tansy::sid_set_classic(o.classic);
  tansy::sid_set_clock(o.clock);
  tansy::sid_set_model(o.model);
  // The engine's subtune index starts at 0, hence the 1 taken off.
  if (tansy::sid_load(tune.data(), static_cast<std::int32_t>(tune.size()), o.subtune - 1) != 0)
    return fileError(o.tune, tooShort);

  // The count is known only after the load. A count of 0 is treated as 1, so the default subtune
  // is still accepted.
  if (const int count = std::max(1, tansy::sid_subtune_count()); o.subtune > count)
    return usageError("no subtune " + std::to_string(o.subtune) + ": the tune has " + std::to_string(count));
  // Comes before the mute list and the playability check, so the details of a tune that can't be
  // played can still be printed.
  if (o.info) {
    printInfo(o.tune);
    return 0;
  }

  if (!o.mute.empty()) {
    // Each chip has three voices, so a tune for two chips takes numbers 1 to 6, with 4 as the
    // second chip's first voice.
    if (!wavemoor::render::parseVoiceList(o.mute, tansy::SIDamount * 3, tansy::voice_mute, error))
      return usageError(error);
  }

  if (const std::string why = wavemoor::render::unplayableLoaded(tune); !why.empty())
    return fileError(o.tune, "can't be played: " + why);
  // Catches a signal that came during reading or loading; no output is open yet, hence the null.
  if (gInterrupted) return stopBySignal(nullptr);
  return render(o);
}
