// wavemoor-render as a user runs it: output formats, options, and every way a
// tune file can be unusable.
#include <fcntl.h>
#include <sys/file.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <algorithm>
#include <string>
#include <thread>
#include <vector>

#include "engine/voices.h"
#include "tests/engine/sound_test_support.h"
#include "tests/support/child_process.h"
#include "tests/support/flac_decode.h"
#include "tests/support/permission_bits.h"
#ifdef WAVEMOOR_RENDER_KNOWS_LENGTHS
#include "audio/endings.h"
#include "library/songlengths.h"
#endif

extern char** environ;

namespace {

namespace fs = std::filesystem;
using wavemoor_test::Asm;
using wavemoor_test::TuneSpec;

struct Result {
  int status = -1;  // exit status; -1 if it did not end in time or was killed
  std::string out;
  std::string err;
};

std::string slurp(const fs::path& p) {
  std::error_code ec;
  const auto size = fs::file_size(p, ec);
  if (ec) return {};
  std::string s(size, '\0');
  std::ifstream f(p, std::ios::binary);
  f.read(s.data(), static_cast<std::streamsize>(size));
  s.resize(static_cast<std::size_t>(f.gcount()));
  return s;
}

class RenderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "wavemoor-render-test.XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    fs::create_directory(dir_ / "out");
  }
  void TearDown() override {
    std::error_code ec;
    fs::permissions(dir_ / "locked.sid", fs::perms::owner_all, ec);
    fs::remove_all(dir_, ec);
  }

  // Runs the renderer in the output folder, with a timeout that fails the
  // test; `permissionBits` holds it to them as root too.
  Result run(const std::vector<std::string>& args, bool permissionBits = false) {
    std::vector<std::string> command{WAVEMOOR_RENDER_EXE};
    command.insert(command.end(), args.begin(), args.end());
    wavemoor::testing::ChildOptions options;
    options.workingFolder = dir_ / "out";
    options.heldToPermissionBits = permissionBits;
    const wavemoor::testing::ChildResult child = wavemoor::testing::runChild(command, options);
    return {child.status, child.out, child.err};
  }

  // Starts the renderer in the output folder and returns at once; standard
  // output goes to `out` (a descriptor of the caller's) or to /dev/null.
  pid_t start(std::vector<std::string> args, int out = -1) {
    args.insert(args.begin(), WAVEMOOR_RENDER_EXE);
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
    if (out >= 0)
      posix_spawn_file_actions_adddup2(&fa, out, 1);
    else
      posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
    const fs::path cwd = fs::current_path();
    fs::current_path(dir_ / "out");
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), environ);
    fs::current_path(cwd);
    posix_spawn_file_actions_destroy(&fa);
    EXPECT_EQ(spawned, 0);
    return spawned == 0 ? pid : -1;
  }

  // Sends `sig` and returns how long the renderer took to end (seconds,
  // at most `limit`, after which it is killed) and its wait status.
  static double stopAndTime(pid_t pid, int sig, int& wstatus, double limit = 10) {
    const auto sent = std::chrono::steady_clock::now();
    ::kill(pid, sig);
    for (;;) {
      if (::waitpid(pid, &wstatus, WNOHANG) == pid) break;
      if (std::chrono::steady_clock::now() - sent > std::chrono::duration<double>(limit)) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &wstatus, 0);
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - sent).count();
  }

  fs::path writeTune(const std::string& name, const std::vector<std::uint8_t>& bytes) {
    const fs::path p = dir_ / name;
    std::ofstream(p, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return p;
  }

  // A two-chip tune with a sawtooth and a changing pulse, 8580.
  static TuneSpec tune() {
    Asm a(0x1000);
    const auto poke = [&a](std::uint16_t at, std::uint8_t v) { a.ldaImm(v).sta(at); };
    poke(0xD418, 0x0F);
    poke(0xD438, 0x0F);
    poke(0xD406, 0xF0);
    poke(0xD401, 0x11);
    poke(0xD404, 0x21);
    poke(0xD426, 0xF0);
    poke(0xD421, 0x07);
    poke(0xD424, 0x41);
    a.rts();
    a.org(0x1100).inc(0x0002).lda(0x0002).sta(0xD423).rts();
    TuneSpec s;
    s.play = 0x1100;
    s.sid2 = 0x42;
    s.code = a.bytes();
    return s;
  }

  // The engine's own samples for the same tune, in one call.
  static std::vector<std::int16_t> engineSamples(std::int32_t count, std::int32_t skipFrames = 0) {
    tansy::reset_engine_state();
    tansy::tansy_init(44100);
    const auto file = wavemoor_test::buildTune(tune());
    EXPECT_EQ(tansy::sid_load(file.data(), static_cast<std::int32_t>(file.size()), 0), 0);
    if (skipFrames > 0) tansy::sid_skip_frames(skipFrames);
    return wavemoor_test::render(count);
  }

  static std::vector<std::int16_t> samplesOf(const std::string& bytes, std::size_t offset = 0) {
    std::vector<std::int16_t> s;
    for (std::size_t i = offset; i + 1 < bytes.size(); i += 2)
      s.push_back(static_cast<std::int16_t>(static_cast<std::uint8_t>(bytes[i]) |
                                            static_cast<std::uint8_t>(bytes[i + 1]) << 8));
    return s;
  }

  std::vector<fs::path> outputFolderContents() const {
    std::vector<fs::path> files;
    for (const auto& e : fs::directory_iterator(dir_ / "out")) files.push_back(e.path().filename());
    return files;
  }

  fs::path dir_;
};

std::uint32_t le32(const std::string& b, std::size_t at) {
  return static_cast<std::uint8_t>(b[at]) | static_cast<std::uint8_t>(b[at + 1]) << 8 |
         static_cast<std::uint8_t>(b[at + 2]) << 16 |
         static_cast<std::uint32_t>(static_cast<std::uint8_t>(b[at + 3])) << 24;
}
std::uint32_t le16(const std::string& b, std::size_t at) {
  return static_cast<std::uint8_t>(b[at]) | static_cast<std::uint8_t>(b[at + 1]) << 8;
}

TEST_F(RenderTest, WritesAMono16BitWavOfTheEngineSamples) {
  const fs::path t = writeTune("Two_Chips.sid", wavemoor_test::buildTune(tune()));
  const Result r = run({"-q", "-t", "1.5", t.string()});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(outputFolderContents(), std::vector<fs::path>{"Two_Chips.wav"}) << "default name, working folder";
  const std::string w = slurp(dir_ / "out" / "Two_Chips.wav");
  ASSERT_EQ(w.size(), 44u + 67176 * 2);
  EXPECT_EQ(w.substr(0, 4), "RIFF");
  EXPECT_EQ(le32(w, 4), w.size() - 8);
  EXPECT_EQ(w.substr(8, 8), "WAVEfmt ");
  EXPECT_EQ(le32(w, 16), 16u);
  EXPECT_EQ(le16(w, 20), 1u);  // PCM
  EXPECT_EQ(le16(w, 22), 1u);  // mono
  EXPECT_EQ(le32(w, 24), 44784u) << "the engine's samples at their true rate (PAL: 985248 / 22)";
  EXPECT_EQ(le32(w, 28), 89568u);
  EXPECT_EQ(le16(w, 32), 2u);
  EXPECT_EQ(le16(w, 34), 16u);
  EXPECT_EQ(w.substr(36, 4), "data");
  EXPECT_EQ(le32(w, 40), 67176u * 2);
  // The renderer works in blocks; the samples are those of one long call.
  EXPECT_EQ(samplesOf(w, 44), engineSamples(67176));
}

TEST_F(RenderTest, RawSamplesToStandardOutputWithSeekAndVolume) {
  const fs::path t = writeTune("tune.sid", wavemoor_test::buildTune(tune()));
  const auto plain = engineSamples(44784);

  Result r = run({"--raw", "-q", "-t", "1", "-o", "-", t.string()});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(samplesOf(r.out), plain);
  EXPECT_TRUE(outputFolderContents().empty());

  r = run({"--raw", "-q", "-t", "0.25", "-o", "-", t.string()});
  EXPECT_EQ(samplesOf(r.out), std::vector<std::int16_t>(plain.begin(), plain.begin() + 11196));

  r = run({"--raw", "-q", "-t", "1", "-s", "2.57", "-o", "-", t.string()});
  EXPECT_EQ(samplesOf(r.out), engineSamples(44784, 128)) << "trunc(2.57 × 50) frames skipped";

  r = run({"--raw", "-q", "-t", "1", "-s", "12.34", "-o", "-", t.string()});
  EXPECT_EQ(samplesOf(r.out), engineSamples(44784, 617)) << "a seek done in pieces lands where one call does";

  r = run({"--raw", "-q", "-t", "1", "--volume", "0.5", "-o", "-", t.string()});
  std::vector<std::int16_t> half;
  for (std::int16_t s : plain) half.push_back(static_cast<std::int16_t>(static_cast<float>(s) * 0.5f));
  EXPECT_EQ(samplesOf(r.out), half);
}

TEST_F(RenderTest, DefaultLengthIsTheTunesPlayingTime) {
  struct Case {
    const char* name;
    double seconds;
  };
  const Case cases[] = {
      {"Not_In_The_Chart.sid", 180}, {"Wizball.sid", 60},  // the catalogue's length
  };
  for (const Case& c : cases) {
    const fs::path t = writeTune(c.name, wavemoor_test::buildTune(tune()));
    const Result r = run({"-q", "--raw", "-o", "-", t.string()});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out.size(), static_cast<std::size_t>(c.seconds * 44784) * 2) << c.name;
  }
}

TEST_F(RenderTest, InfoPrintsTheHeaderAndTheEngineView) {
  TuneSpec s = tune();
  s.speed = 1;
  auto bytes = wavemoor_test::buildTune(s);
  const std::string title = "Two Chips", author = "Someone", released = "2024 Nobody";
  std::copy(title.begin(), title.end(), bytes.begin() + 22);
  std::copy(author.begin(), author.end(), bytes.begin() + 54);
  std::copy(released.begin(), released.end(), bytes.begin() + 86);
  bytes[15] = 3;
  const Result r = run({"--info", "--subtune", "2", writeTune("t.sid", bytes).string()});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out,
            "title: Two Chips\n"
            "author: Someone\n"
            "released: 2024 Nobody\n"
            "subtunes: 3\n"
            "subtune: 2\n"
            "chips: 2\n"
            "model: 8580\n"
            "models: 8580 8580\n"
            "clock: PAL\n"
            "rate: 44784\n"
            "sid2: $D420\n"
            "sid3: none\n"
            "load: $1000\n"
            "init: $1000\n"
            "play: $1100\n"
            "play-call: $1100\n"
            "timing: frame-rate\n"
            "frame: 892\n"
            "interrupts: no\n"
            "lengths: unknown\n");
  // Subtune 1 (counted from 1) has the CIA speed bit.
  const Result cia = run({"-i", writeTune("t.sid", bytes).string()});
  EXPECT_NE(cia.out.find("subtune: 1\n"), std::string::npos);
  EXPECT_NE(cia.out.find("timing: cia\nframe: 746\n"), std::string::npos) << cia.out;
  // An RSID tune runs on its interrupts, unless the classic rules are asked for.
  bytes[0] = 'R';
  const std::string rsid = writeTune("r.sid", bytes).string();
  EXPECT_NE(run({"-i", rsid}).out.find("interrupts: yes\n"), std::string::npos);
  EXPECT_NE(run({"-i", "--classic", rsid}).out.find("interrupts: no\n"), std::string::npos);
  EXPECT_TRUE(outputFolderContents().empty());
}

// The machine a tune runs on: its header's NTSC flag (bits 2-3 of the flags
// = 10), or --clock; the chips' model from the header or --model, for every
// chip. NTSC samples are 1022727 / 22 = 46487.6 Hz.
TEST_F(RenderTest, InfoPrintsTheMachineAndModelsInUse) {
  auto bytes = wavemoor_test::buildTune(tune());
  bytes[0x77] = static_cast<std::uint8_t>((bytes[0x77] & ~0x0C) | 0x08);  // NTSC only
  const std::string ntsc = writeTune("ntsc.sid", bytes).string();
  auto has = [](const std::string& out, const std::string& line) { return out.find(line) != std::string::npos; };
  std::string out = run({"-i", ntsc}).out;
  EXPECT_TRUE(has(out, "clock: NTSC\nrate: 46487.6\n")) << out;
  EXPECT_TRUE(has(out, "frame: 777\n")) << "263 lines of 65 cycles, 22 cycles a sample: " << out;
  EXPECT_TRUE(has(run({"-i", "--classic", ntsc}).out, "clock: PAL\n")) << "the classic rules play on PAL";
  EXPECT_TRUE(has(run({"-i", "--clock", "pal", ntsc}).out, "clock: PAL\nrate: 44784\n"));
  out =
      run({"-i", "--clock", "ntsc", "--model", "6581", writeTune("pal.sid", wavemoor_test::buildTune(tune())).string()})
          .out;
  EXPECT_TRUE(has(out, "model: 6581\nmodels: 6581 6581\nclock: NTSC\n")) << out;

  // The WAV header tells the true rate; --rate resamples to another.
  Result r = run({"-q", "-t", "0.5", "-o", "n.wav", ntsc});
  ASSERT_EQ(r.status, 0) << r.err;
  std::string w = slurp(dir_ / "out" / "n.wav");
  EXPECT_EQ(le32(w, 24), 46488u);
  EXPECT_EQ(w.size(), 44u + 23244u * 2) << "0.5 s at 46487.6 Hz: the nearest sample";
  r = run({"-q", "-t", "0.5", "--rate", "48000", "-o", "r.wav", ntsc});
  ASSERT_EQ(r.status, 0) << r.err;
  w = slurp(dir_ / "out" / "r.wav");
  EXPECT_EQ(le32(w, 24), 48000u);
  EXPECT_EQ(w.size(), 44u + 24000u * 2);
}

// --rate against another resampler: sox's, at its high quality, from the
// engine's samples declared at their true rate. The two filters differ only
// near the Nyquist frequency; what they leave apart is far below the sound.
TEST_F(RenderTest, ResampledOutputAgreesWithAnotherResampler) {
  const fs::path sox = "/usr/bin/sox";
  if (!fs::exists(sox)) {
    if (std::getenv("CI") != nullptr) FAIL() << "sox is missing";
    GTEST_SKIP() << "no sox";
  }
  const fs::path t = writeTune("tune.sid", wavemoor_test::buildTune(tune()));
  ASSERT_EQ(run({"--raw", "-q", "-t", "2", "-o", "engine.raw", t.string()}).status, 0);
  ASSERT_EQ(run({"--raw", "-q", "-t", "2", "--rate", "48000", "-o", "ours.raw", t.string()}).status, 0);
  const wavemoor::testing::ChildResult converted =
      wavemoor::testing::runChild({sox.string(),
                                   "-D",
                                   "-t",
                                   "raw",
                                   "-r",
                                   "44784",
                                   "-e",
                                   "signed",
                                   "-b",
                                   "16",
                                   "-c",
                                   "1",
                                   (dir_ / "out" / "engine.raw").string(),
                                   "-t",
                                   "raw",
                                   "-r",
                                   "48000",
                                   "-e",
                                   "signed",
                                   "-b",
                                   "16",
                                   (dir_ / "out" / "theirs.raw").string()});
  ASSERT_EQ(converted.status, 0) << converted.err;
  const auto ours = samplesOf(slurp(dir_ / "out" / "ours.raw"));
  const auto theirs = samplesOf(slurp(dir_ / "out" / "theirs.raw"));
  ASSERT_EQ(ours.size(), 96000u);
  ASSERT_GE(theirs.size(), 95990u);
  double signal = 0, apart = 0;
  for (std::size_t i = 0; i < std::min(ours.size(), theirs.size()); ++i) {
    const double a = ours[i], b = theirs[i];
    signal += b * b;
    apart += (a - b) * (a - b);
  }
  ASSERT_GT(signal, 0.0);
  EXPECT_LT(10.0 * std::log10(apart / signal), -60.0) << "the same sound, sample for sample, at the same time";
}

TEST_F(RenderTest, UnusableTuneFilesFailWithOneLineAndNoOutput) {
  const fs::path fifo = dir_ / "fifo.sid";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
  auto shortFile = wavemoor_test::buildTune(tune());
  shortFile.resize(123);
  struct Case {
    std::string path;
    std::string reason;
  };
  std::vector<Case> cases = {
      {(dir_ / "missing.sid").string(), "no such file"},
      {dir_.string(), "folder"},
      {fifo.string(), "not a regular file"},
      {"/dev/null", "not a regular file"},
      {writeTune("short.sid", shortFile).string(), "124 bytes"},
  };
  // Files the player refuses: a header no tune has, and a tune it cannot play.
  const std::string text = "PSID  this is just a text file" + std::string(120, '.');
  cases.push_back({writeTune("text.sid", std::vector<std::uint8_t>(text.begin(), text.end())).string(),
                   "not a PSID or RSID tune: version 8224"});
  TuneSpec basic = tune();
  basic.magic = "RSID";
  basic.flags |= 0x02;
  cases.push_back({writeTune("basic.sid", wavemoor_test::buildTune(basic)).string(),
                   "can't be played: a BASIC program, which needs the C64's BASIC ROM"});
  if (wavemoor::testing::permissionBitsCanBeHeld()) {  // as root too
    const fs::path locked = writeTune("locked.sid", wavemoor_test::buildTune(tune()));
    fs::permissions(locked, fs::perms::none);
    cases.push_back({locked.string(), "permission denied"});
  }
  for (const Case& c : cases) {
    for (const char* target : {"out.wav", "-"}) {
      const Result r = run({"-q", "-t", "1", "-o", target, c.path}, /*permissionBits=*/true);
      EXPECT_EQ(r.status, 1) << c.path;
      EXPECT_TRUE(r.out.empty()) << c.path;
      EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
      EXPECT_NE(r.err.find(c.path), std::string::npos) << r.err;
      EXPECT_NE(r.err.find(c.reason), std::string::npos) << r.err;
      EXPECT_TRUE(outputFolderContents().empty()) << c.path;
    }
  }
}

// Renaming a finished file over an existing device or FIFO would replace it
// by a plain file; such a target is written as it is.
TEST_F(RenderTest, WritesIntoAnExistingFifoWithoutReplacingIt) {
  const fs::path t = writeTune("tune.sid", wavemoor_test::buildTune(tune()));
  const fs::path fifo = dir_ / "out" / "pipe.raw";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
  // A reader that does not block, so the renderer's open succeeds; half a
  // second of samples fits in the pipe's buffer.
  const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  const Result r = run({"--raw", "-q", "-t", "0.5", "-o", fifo.string(), t.string()});
  EXPECT_EQ(r.status, 0) << r.err;
  std::string got;
  char buf[4096];
  for (ssize_t n; (n = ::read(reader, buf, sizeof buf)) > 0;) got.append(buf, static_cast<std::size_t>(n));
  ::close(reader);
  EXPECT_EQ(samplesOf(got), engineSamples(22392));
  EXPECT_TRUE(fs::is_fifo(fifo));
  EXPECT_EQ(outputFolderContents(), std::vector<fs::path>{"pipe.raw"});
}

TEST_F(RenderTest, OutputThatCannotBeWrittenFailsWithoutLeftovers) {
  const fs::path t = writeTune("tune.sid", wavemoor_test::buildTune(tune()));
  const Result r = run({"-q", "-t", "1", "-o", (dir_ / "no-such-folder" / "x.wav").string(), t.string()});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("x.wav"), std::string::npos) << r.err;
  EXPECT_FALSE(fs::exists(dir_ / "no-such-folder"));

  // A folder the renderer may not write into (as root too).
  if (!wavemoor::testing::permissionBitsCanBeHeld()) return;
  const fs::path readOnly = dir_ / "read-only";
  fs::create_directory(readOnly);
  fs::permissions(readOnly, fs::perms::owner_read | fs::perms::owner_exec);
  const Result denied = run({"-q", "-t", "1", "-o", (readOnly / "x.wav").string(), t.string()}, true);
  fs::permissions(readOnly, fs::perms::owner_all);
  EXPECT_EQ(denied.status, 1);
  EXPECT_NE(denied.err.find("x.wav"), std::string::npos) << denied.err;
  EXPECT_TRUE(fs::is_empty(readOnly));
}

// --mute and --stereo write what the engine gives with the same mute mask
// and stereo placement; a stereo WAV says so in its header.
TEST_F(RenderTest, MutedVoicesAndStereoAreTheEnginesSamples) {
  const fs::path t = writeTune("tune.sid", wavemoor_test::buildTune(tune()));
  const auto plain = engineSamples(22392);

  Result r = run({"--raw", "-q", "-t", "0.5", "--mute", "1", "-o", "-", t.string()});
  ASSERT_EQ(r.status, 0) << r.err;
  tansy::reset_engine_state();
  tansy::tansy_init(44100);
  const auto file = wavemoor_test::buildTune(tune());
  ASSERT_EQ(tansy::sid_load(file.data(), static_cast<std::int32_t>(file.size()), 0), 0);
  tansy::voice_mute = 1;
  const auto muted = wavemoor_test::render(22392);
  EXPECT_EQ(samplesOf(r.out), muted);
  EXPECT_NE(muted, plain);
  EXPECT_TRUE(std::any_of(muted.begin(), muted.end(), [](std::int16_t v) { return v != 0; }));

  r = run({"-q", "-t", "0.5", "--stereo", "--width", "0.5", "-o", "st.wav", t.string()});
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string wav = slurp(dir_ / "out" / "st.wav");
  ASSERT_EQ(wav.size(), 44u + 22392u * 4);
  EXPECT_EQ(le16(wav, 22), 2u);
  EXPECT_EQ(le32(wav, 28), 44784u * 4);
  EXPECT_EQ(le16(wav, 32), 4u);
  tansy::reset_engine_state();
  tansy::tansy_init(44100);
  ASSERT_EQ(tansy::sid_load(file.data(), static_cast<std::int32_t>(file.size()), 0), 0);
  tansy::VoiceOutput how;
  how.stereo = true;
  how.width = 128;
  std::vector<std::int16_t> stereo(2 * 22392);
  tansy::sid_generate_voices(stereo.data(), 22392, how);
  EXPECT_EQ(samplesOf(wav, 44), stereo);

  // Stereo FLAC: two channels, the same samples.
  r = run({"-q", "-t", "0.5", "--stereo", "--width", "0.5", "-o", "st.flac", t.string()});
  ASSERT_EQ(r.status, 0) << r.err;
  const wavemoor_test::DecodedFlac flac = wavemoor_test::decodeFlac((dir_ / "out" / "st.flac").string());
  ASSERT_TRUE(flac.ok);
  EXPECT_EQ(flac.channels, 2u);
  EXPECT_EQ(flac.headerSamples, 22392u);
  EXPECT_EQ(flac.samples, stereo);
}

TEST_F(RenderTest, BadOptionsPrintTheUsage) {
  const std::string t = writeTune("tune.sid", wavemoor_test::buildTune(tune())).string();
  TuneSpec four = tune();
  four.subtunes = 4;
  const std::string t4 = writeTune("four.sid", wavemoor_test::buildTune(four)).string();
  const std::vector<std::vector<std::string>> cases = {
      {"--bogus", t},
      {"-t"},
      {"-t", "abc", t},
      {"-t", "-1", t},
      {"-t", "nan", t},
      {"-s", "x", t},
      {"-v", "1.5", t},
      {"-v", "-0.1", t},
      {"--subtune", "0", t},
      {"--subtune", "1.5", t},
      {},
      {t, t},
      // Voices of a two-chip tune are 1 to 6.
      {"--mute", "0", t},
      {"--mute", "7", t},
      {"--mute", "1,,2", t},
      {"--mute", "1,", t},
      {"--mute", "", t},
      {"--mute", "x", t},
      {"--mute", "-1", t},
      {"--width", "1.5", t},
      {"--rate", "0", t},
      {"--rate", "44100.5", t},
      {"--clock", "secam", t},
      {"--model", "6582", t},
      {"-o", "", t},
      {"--output=", t},
      // A subtune the tune lacks, as a voice it lacks.
      {"--subtune", "99", t4},
      {"--subtune", "5", t4},
      {"--info", "--subtune", "5", t4},
  };
  for (const auto& args : cases) {
    std::vector<std::string> a = {"-q"};
    a.insert(a.end(), args.begin(), args.end());
    const Result r = run(a);
    EXPECT_EQ(r.status, 2) << ::testing::PrintToString(args);
    EXPECT_NE(r.err.find("usage: wavemoor-render"), std::string::npos) << ::testing::PrintToString(args);
    EXPECT_TRUE(outputFolderContents().empty());
  }
  const Result help = run({"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("--subtune N"), std::string::npos);
}

// The output must never be the tune itself, by its own name or through a link.
TEST_F(RenderTest, RefusesToWriteOverItsOwnTune) {
  const auto bytes = wavemoor_test::buildTune(tune());
  const fs::path t = writeTune("T.sid", bytes);
  fs::create_symlink(t, dir_ / "out" / "link.sid");
  fs::create_hard_link(t, dir_ / "hard.sid");
  for (const std::string& target : {t.string(), std::string("link.sid"), (dir_ / "hard.sid").string()}) {
    const Result r = run({"-q", "-t", "1", "-o", target, t.string()});
    EXPECT_EQ(r.status, 1) << target;
    EXPECT_NE(r.err.find("is the tune file itself"), std::string::npos) << r.err;
    EXPECT_EQ(slurp(t), std::string(bytes.begin(), bytes.end())) << target;
  }
  const Result viaLink = run({"-q", "-t", "1", "-o", t.string(), (dir_ / "out" / "link.sid").string()});
  EXPECT_EQ(viaLink.status, 1);
  EXPECT_EQ(slurp(t), std::string(bytes.begin(), bytes.end()));
  EXPECT_TRUE(fs::is_symlink(dir_ / "out" / "link.sid"));
}

// A render killed outright leaves ".NAME.XXXXXX" beside its target; the next
// render to that target removes it, but not a file of another name, nor one
// a running render holds.
TEST_F(RenderTest, RemovesTheTemporariesOfKilledRendersToItsTarget) {
  const fs::path t = writeTune("tune.sid", wavemoor_test::buildTune(tune()));
  const fs::path out = dir_ / "out";
  const auto make = [](const fs::path& p, bool old) {
    std::ofstream(p) << "partial";
    if (old) fs::last_write_time(p, fs::last_write_time(p) - std::chrono::minutes(5));
  };
  make(out / ".x.wav.Ab12Cd", true);    // a leftover: removed
  make(out / ".x.wav.Zz99zz", false);   // just made: a render may be starting
  make(out / ".x.wav.toolong1", true);  // not our naming
  make(out / ".y.wav.Ab12Cd", true);    // another target's
  make(out / ".x.wav.Held00", true);    // held by a running render
  const int held = ::open((out / ".x.wav.Held00").c_str(), O_RDONLY);
  ASSERT_EQ(::flock(held, LOCK_EX), 0);
  const Result r = run({"-q", "-t", "0.1", "-o", "x.wav", t.string()});
  ::close(held);
  ASSERT_EQ(r.status, 0) << r.err;
  auto files = outputFolderContents();
  std::sort(files.begin(), files.end());
  EXPECT_EQ(files,
            (std::vector<fs::path>{".x.wav.Held00", ".x.wav.Zz99zz", ".x.wav.toolong1", ".y.wav.Ab12Cd", "x.wav"}));

  // And a render killed outright does leave one, which the next run takes away.
  const pid_t pid = start({"-q", "-t", "3600", "-o", "z.wav", t.string()});
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  int wstatus = 0;
  stopAndTime(pid, SIGKILL, wstatus);
  std::vector<fs::path> left;
  for (const auto& e : fs::directory_iterator(out))
    if (e.path().filename().string().rfind(".z.wav.", 0) == 0) left.push_back(e.path());
  ASSERT_EQ(left.size(), 1u);
  fs::last_write_time(left[0], fs::last_write_time(left[0]) - std::chrono::minutes(5));
  ASSERT_EQ(run({"-q", "-t", "0.1", "-o", "z.wav", t.string()}).status, 0);
  EXPECT_FALSE(fs::exists(left[0]));
}

// Ctrl+C and SIGTERM end the renderer wherever it waits, its temporary file
// removed, and it ends by the signal. Timed loosely here (a sanitizer build
// on a busy machine); before, these waits lasted seconds to forever.
TEST_F(RenderTest, StopsWhenToldWhereverItWaits) {
  const fs::path t = writeTune("tune.sid", wavemoor_test::buildTune(tune()));
  const fs::path fifo = dir_ / "out" / "pipe.raw";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
  int unread[2];
  ASSERT_EQ(::pipe(unread), 0);
  // A play routine that never returns: every skipped frame runs its whole
  // budget of cycles, so a seek of a day takes minutes.
  Asm loop(0x1000);
  loop.rts();
  loop.org(0x1100).inc(0xD401).abs(0x4C, 0x1100);  // JMP $1100
  TuneSpec endless;
  endless.play = 0x1100;
  endless.code = loop.bytes();
  const fs::path slow = writeTune("endless.sid", wavemoor_test::buildTune(endless));

  struct Case {
    const char* what;
    std::vector<std::string> args;
    int out;
    int sig;
  };
  const Case cases[] = {
      {"waiting for a FIFO's reader", {"--raw", "-q", "-t", "10", "-o", fifo.string(), t.string()}, -1, SIGINT},
      {"blocked on a pipe nobody reads", {"--raw", "-q", "-t", "600", "-o", "-", t.string()}, unread[1], SIGTERM},
      {"during a seek of a day", {"-q", "-t", "1", "-s", "86400", "-o", "seek.wav", slow.string()}, -1, SIGINT},
  };
  for (const Case& c : cases) {
    const pid_t pid = start(c.args, c.out);
    ASSERT_GT(pid, 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    int wstatus = 0;
    const double took = stopAndTime(pid, c.sig, wstatus);
    EXPECT_LT(took, 3.0) << c.what;
    EXPECT_TRUE(WIFSIGNALED(wstatus) && WTERMSIG(wstatus) == c.sig) << c.what << ": status " << wstatus;
    EXPECT_EQ(outputFolderContents(), std::vector<fs::path>{"pipe.raw"}) << c.what << ": no file left";
  }
  ::close(unread[0]);
  ::close(unread[1]);
}

}  // namespace

namespace {

TEST_F(RenderTest, FlacOutputDecodesToTheSamplesOfTheRawOutput) {
  const fs::path t = writeTune("tune.sid", wavemoor_test::buildTune(tune()));
  const Result raw = run({"--raw", "-q", "-t", "1.5", "--volume", "0.7", "-o", "-", t.string()});
  ASSERT_EQ(raw.status, 0) << raw.err;

  // The format follows the name, in any case; a progress line per stretch.
  for (const char* name : {"tune.flac", "TUNE.FLAC"}) {
    const Result r = run({"-t", "1.5", "--volume", "0.7", "--progress", "-o", name, t.string()});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("progress: 67176 67176\n"), std::string::npos) << r.err;
    const wavemoor_test::DecodedFlac flac = wavemoor_test::decodeFlac((dir_ / "out" / name).string());
    ASSERT_TRUE(flac.ok) << name << ": not a FLAC stream whose MD5 sum matches its samples";
    EXPECT_EQ(flac.sampleRate, 44784u);
    EXPECT_EQ(flac.channels, 1u);
    EXPECT_EQ(flac.bitsPerSample, 16u);
    EXPECT_EQ(flac.headerSamples, 67176u);
    EXPECT_EQ(flac.samples, samplesOf(raw.out)) << name;
  }
  EXPECT_EQ(outputFolderContents().size(), 2u) << "no temporary file left beside the outputs";
}

}  // namespace
#ifdef WAVEMOOR_RENDER_KNOWS_LENGTHS
// The length in whole samples at the true rate, the nearest one: what the
// player counts too. 23.079 s from the database ends on the same sample.
TEST_F(RenderTest, LengthsEndOnTheNearestSample) {
  const fs::path t = writeTune("tune.sid", wavemoor_test::buildTune(tune()));
  struct Case {
    std::string seconds;
    std::size_t samples;
  };
  const Case cases[] = {{"0.007", 313}, {"0.5", 22392}, {"1.23", 55084}, {"23.079", 1033570}};
  for (const Case& c : cases) {
    const std::vector<std::string> args{"--raw", "-q", "-t", c.seconds, "-o", "-", t.string()};
    const Result r = run(args);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out.size(), c.samples * 2) << c.seconds;
  }
}

TEST_F(RenderTest, TheDatabasesMillisecondsEndOnTheNearestSample) {
  auto bytes = wavemoor_test::buildTune(tune());
  const std::string md5 =
      wavemoor::library::md5Hex(wavemoor::library::md5OfBytes(bytes.data(), bytes.size())).toStdString();
  fs::create_directories(dir_ / "db");
  const fs::path db = writeTune("db/t.sid", bytes);
  std::ofstream(dir_ / "db" / "Songlengths.md5") << "[Database]\n" << md5 << "=0:23.079\n";
  std::vector<std::string> args{"--raw", "-q", "-o", "-", db.string()};
  Result r = run(args);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out.size(), 1033570u * 2) << "the database's 23.079 s";
}

TEST_F(RenderTest, FadeFollowsItsCurveToSilence) {
  // 2 s with a 1 s fade: full level, then the raised cosine to silence.
  const fs::path t = writeTune("tune.sid", wavemoor_test::buildTune(tune()));
  const Result r = run({"--raw", "-q", "-t", "2", "--fade", "1", "-o", "-", t.string()});
  ASSERT_EQ(r.status, 0) << r.err;
  const auto plain = engineSamples(2 * 44784);
  const auto faded = samplesOf(r.out);
  ASSERT_EQ(faded.size(), plain.size());
  for (std::size_t i = 0; i < plain.size(); ++i)
    ASSERT_EQ(faded[i],
              static_cast<std::int16_t>(static_cast<float>(plain[i]) *
                                        wavemoor::audio::fadeGain(static_cast<std::int64_t>(i), 2 * 44784, 44784)))
        << "sample " << i;
  EXPECT_EQ(faded[44783], plain[44783]) << "the fade's start";
  EXPECT_EQ(faded.back(), 0) << "its end";
}

// Song lengths come from a database by the MD5 of the whole file, wherever the
// database sits: given with --songlengths, beside the tune, or in the
// DOCUMENTS folder of the collection the tune is in. Lines the parser cannot
// read are skipped.
TEST_F(RenderTest, SongLengthDatabasesGiveTheDefaultLengthAndTheInfoKey) {
  TuneSpec s = tune();
  auto bytes = wavemoor_test::buildTune(s);
  bytes[15] = 2;  // two subtunes
  const wavemoor::library::Md5 md5 = wavemoor::library::md5OfBytes(bytes.data(), bytes.size());
  const std::string entry = "[Database]\n; /x.sid\nnot a line\n0123=1:00\n" +
                            wavemoor::library::md5Hex(md5).toStdString() + "=0:02.500 1:01\n";
  struct Case {
    const char* what;
    const char* tune;      // under the test folder
    const char* database;  // under the test folder
    bool given;            // passed with --songlengths
  };
  const Case cases[] = {
      {"given", "a/t.sid", "db/any-name.md5", true},
      {"beside the tune", "b/t.sid", "b/Songlengths.md5", false},
      {"collection", "C64Music/MUSICIANS/X/t.sid", "C64Music/DOCUMENTS/Songlengths.md5", false},
  };
  for (const Case& c : cases) {
    fs::create_directories((dir_ / c.tune).parent_path());
    fs::create_directories((dir_ / c.database).parent_path());
    const fs::path t = writeTune(c.tune, bytes);
    std::ofstream(dir_ / c.database) << entry;
    std::vector<std::string> args = {"-q", "--raw", "-o", "-"};
    if (c.given) args.insert(args.end(), {"--songlengths", (dir_ / c.database).string()});
    args.push_back(t.string());
    Result r = run(args);
    ASSERT_EQ(r.status, 0) << c.what << ": " << r.err;
    EXPECT_EQ(r.out.size(), static_cast<std::size_t>(2.5 * 44784) * 2) << c.what;
    args.insert(args.end() - 1, "-i");
    r = run(args);
    EXPECT_NE(r.out.find("\nlengths: 0:02 1:01\n"), std::string::npos) << c.what << ": " << r.out;
  }
  const Result missing = run({"-i", "--songlengths", (dir_ / "nowhere.md5").string(), (dir_ / "a/t.sid").string()});
  EXPECT_EQ(missing.status, 1);
  EXPECT_NE(missing.err.find("nowhere.md5: no such file"), std::string::npos) << missing.err;
}

TEST_F(RenderTest, HeaderTextsThatAreNotUtf8AreLatin1) {
  auto bytes = wavemoor_test::buildTune(tune());
  const std::string author = "Jens Bj\xf6rnhager", title = "Fl\xc3\xa5ge";  // Latin-1; UTF-8
  std::copy(author.begin(), author.end(), bytes.begin() + 54);
  std::copy(title.begin(), title.end(), bytes.begin() + 22);
  const Result r = run({"-i", writeTune("t.sid", bytes).string()});
  EXPECT_NE(r.out.find("author: Jens Bj\xc3\xb6rnhager\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("title: Fl\xc3\xa5ge\n"), std::string::npos) << r.out;
}

// The shipped tunes carry their measured lengths beside them; a collection
// tune's lengths are its database entry.
TEST_F(RenderTest, InfoLengthsOfShippedAndCollectionTunes) {
  const Result shipped = run({"-i", WAVEMOOR_SIDS_DIR "/Lowland_Suite.sid"});
  ASSERT_EQ(shipped.status, 0) << shipped.err;
  EXPECT_NE(shipped.out.find("lengths: 1:0"), std::string::npos) << shipped.out;
  EXPECT_EQ(shipped.out.find("unknown"), std::string::npos) << shipped.out;

  const fs::path tuneInCollection = WAVEMOOR_SHARED_COLLECTION "/C64Music/GAMES/G-L/Kokotoni_Wilf.sid";
  if (!fs::exists(tuneInCollection)) {
    if (const char* ci = std::getenv("CI"); ci && std::string(ci) == "true") FAIL() << "missing " << tuneInCollection;
    GTEST_SKIP() << "no shared collection";
  }
  const Result r = run({"-i", tuneInCollection.string()});
  EXPECT_NE(r.out.find("\nlengths: 0:08 0:58\n"), std::string::npos) << r.out;  // its Songlengths.md5 entry
}
#endif
