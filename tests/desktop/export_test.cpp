// File → "Export..." on the real controller: the file written equals
// wavemoor-render's for the same tune, subtune and length (FLAC decoding to
// the same samples), the tune that plays goes on playing, and a cancelled
// or failed export leaves nothing behind.
#include <QAction>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProgressDialog>
#include <QPushButton>
#include <QSignalSpy>

#include "desktop/export_command.h"
#include "engine/tansy.h"
#include "playback/controller_fixture.h"
#include "support/flac_decode.h"

namespace wavemoor::testing {
namespace {

using desktop::ExportJob;

// Runs exports from start to finish and compares the files with what the same renderer gives when
// the test starts it by hand. The fixture's ExportCommand works on the tune the controller has on
// show, and exportTo() turns its closing signal into an outcome and an error text. All targets but
// one lie in an out/ folder made for the purpose, so listing that folder shows leftovers as well
// as results. The last test needs no player and checks only the rules for target names and
// renderer arguments. A file that cannot be opened reads as empty here, so a missing export shows
// up as a failed comparison.
QByteArray readAll(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

class ExportTest : public ControllerTest {
 protected:
  void SetUp() override {
    ControllerTest::SetUp();
    ASSERT_TRUE(QDir(dir_.path()).mkdir(QStringLiteral("out")));
    command_ = std::make_unique<desktop::ExportCommand>(&player(), QStringLiteral(WAVEMOOR_RENDER_EXE));
  }
  void TearDown() override {
    command_.reset();
    ControllerTest::TearDown();
  }

  QString out(const QString& name) const { return dir_.filePath(QStringLiteral("out/") + name); }
  // Hidden files are listed too, so a partial file under a dotted name would also count as
  // something left behind.
  QStringList outFolder() const {
    return QDir(dir_.filePath(QStringLiteral("out"))).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
  }

  // Exports to `chosen` and waits for the end (30 s at most).
  std::pair<ExportJob::Outcome, QString> exportTo(const QString& chosen, int rate = 0) {
    // The spy must exist before the export starts, or an early end would go unrecorded.
    QSignalSpy ended(command_.get(), &desktop::ExportCommand::exportEnded);
    command_->exportTo(chosen, rate);
    // wait() only notices signals that arrive after it is called, so this helper relies on the end
    // coming through the event loop. Tests where the end may come sooner look at isEmpty() first.
    EXPECT_TRUE(ended.wait(30000)) << "the export did not end";
    // Without this return, first() below would be called on an empty list after a timeout.
    if (ended.isEmpty()) return {ExportJob::Outcome::Failed, QStringLiteral("timeout")};
    return {ended.first().at(0).value<ExportJob::Outcome>(), ended.first().at(1).toString()};
  }

  // The renderer run by hand, as a user would.
  QByteArray rendered(const QStringList& arguments) {
    QProcess render;
    render.start(QStringLiteral(WAVEMOOR_RENDER_EXE), arguments);
    EXPECT_TRUE(render.waitForFinished(30000));
    EXPECT_EQ(render.exitCode(), 0) << render.readAllStandardError().toStdString();
    return render.readAllStandardOutput();
  }

  std::unique_ptr<desktop::ExportCommand> command_;
};

TEST_F(ExportTest, WritesTheRenderersSamplesAsWavAndFlacWhileTheTunePlays) {
  EXPECT_FALSE(command_->action()->isEnabled()) << "nothing on show, nothing to export";
  play(2);  // Wizball
  ASSERT_TRUE(player().isPlaying());
  EXPECT_TRUE(command_->action()->isEnabled());
  // The player's current length for the tune is what is exported.
  player().setTrackDuration(1.25);

  // The name has no suffix, so the file is expected as Wizball.wav.
  auto [outcome, error] = exportTo(out(QStringLiteral("Wizball")));
  ASSERT_EQ(outcome, ExportJob::Outcome::Written) << error.toStdString();
  const QByteArray wav = readAll(out(QStringLiteral("Wizball.wav")));
  const QByteArray reference =
      rendered({QStringLiteral("-q"), QStringLiteral("--subtune"), QStringLiteral("1"), QStringLiteral("-t"),
                QStringLiteral("1.25"), QStringLiteral("-o"), QStringLiteral("-"), sid(QStringLiteral("Wizball.sid"))});
  // 1.25 × 44784 = 55980 samples of two bytes each after a 44-byte header, 112004 bytes in all.
  // The copy further down relies on this size, hence the fatal check.
  ASSERT_EQ(reference.size(), 44 + 2 * 55980) << "1.25 s at the engine's true rate, 44784 Hz";
  // Compared inside EXPECT_TRUE, so a mismatch does not print both arrays of over 100,000 bytes.
  EXPECT_TRUE(wav == reference) << "the export is not the renderer's WAV, bit for bit";
  EXPECT_TRUE(player().isPlaying()) << "the tune went on playing";
  EXPECT_EQ(player().currentIndex(), 2);

  // An upper-case suffix selects FLAC just as well and is kept as typed in the file's name.
  std::tie(outcome, error) = exportTo(out(QStringLiteral("Wizball.FLAC")));
  ASSERT_EQ(outcome, ExportJob::Outcome::Written) << error.toStdString();
  const wavemoor_test::DecodedFlac flac = wavemoor_test::decodeFlac(out(QStringLiteral("Wizball.FLAC")).toStdString());
  ASSERT_TRUE(flac.ok);
  std::vector<std::int16_t> samples(55980);
  // Skips the WAV header, leaving the bare 16-bit samples to compare with the decoded FLAC.
  std::memcpy(samples.data(), reference.constData() + 44, samples.size() * 2);
  EXPECT_EQ(flac.samples, samples);
  EXPECT_EQ(flac.sampleRate, 44784u);

  // Resampled to a usual rate: the header says it, the length follows it.
  std::tie(outcome, error) = exportTo(out(QStringLiteral("Wizball48.wav")), 48000);
  ASSERT_EQ(outcome, ExportJob::Outcome::Written) << error.toStdString();
  const QByteArray wav48 = readAll(out(QStringLiteral("Wizball48.wav")));
  // 1.25 s at 48000 Hz is 60000 samples, so the length in seconds is kept and the sample count
  // changes.
  ASSERT_EQ(wav48.size(), 44 + 2 * 60000);
  // A WAV header stores its sample rate from byte 24 on, low byte first. 48000 is 0xBB80, so two
  // bytes are enough: 0x80 + (0xBB << 8). The casts matter because char may be signed, and 0x80
  // would then turn negative.
  EXPECT_EQ(static_cast<std::uint8_t>(wav48[24]) | static_cast<std::uint8_t>(wav48[25]) << 8, 48000);
  EXPECT_EQ(outFolder(), (QStringList{QStringLiteral("Wizball.FLAC"), QStringLiteral("Wizball.wav"),
                                      QStringLiteral("Wizball48.wav")}));
  // Pending deletions have to run first, or the progress window could still be there when it is
  // checked.
  flushDeletes();
  EXPECT_EQ(command_->progressWindow(), nullptr) << "the progress window closed";
}

TEST_F(ExportTest, CancelledOrFailedExportsLeaveNoFile) {
  play(0);
  player().setTrackDuration(3000.0);  // long enough to be cancelled on its way
  QSignalSpy ended(command_.get(), &desktop::ExportCommand::exportEnded);
  QSignalSpy progressed(command_->job(), &ExportJob::progressed);
  command_->exportTo(out(QStringLiteral("long.flac")));
  ASSERT_NE(command_->progressWindow(), nullptr);
  EXPECT_FALSE(command_->action()->isEnabled()) << "one export at a time";
  // Waiting for a first progress signal makes sure the cancel meets an export that is under way,
  // not one still starting.
  ASSERT_TRUE(progressed.wait(20000));
  QPushButton* cancel = command_->progressWindow()->findChild<QPushButton*>();
  ASSERT_NE(cancel, nullptr);
  EXPECT_EQ(cancel->text(), QStringLiteral("Cancel"));
  cancel->click();
  // The click may already have ended the export before it returns. Waiting then would look for a
  // second signal and time out.
  if (ended.isEmpty()) {
    ASSERT_TRUE(ended.wait(10000));
  }
  EXPECT_EQ(ended.first().at(0).value<ExportJob::Outcome>(), ExportJob::Outcome::Cancelled);
  EXPECT_TRUE(outFolder().isEmpty()) << outFolder().join(QLatin1Char(' ')).toStdString();
  EXPECT_TRUE(command_->action()->isEnabled());

  player().setTrackDuration(1.0);
  // The folder does not exist, so the export has to fail, and the error must name the file that
  // could not be written.
  auto [outcome, error] = exportTo(dir_.filePath(QStringLiteral("no/such/folder/x.wav")));
  EXPECT_EQ(outcome, ExportJob::Outcome::Failed);
  EXPECT_TRUE(error.contains(QStringLiteral("x.wav"))) << error.toStdString();

  // A second command whose renderer does not exist, to test a child process that cannot be started
  // at all.
  desktop::ExportCommand missing(&player(), dir_.filePath(QStringLiteral("no-renderer")));
  play(0);
  player().setTrackDuration(1.0);
  QSignalSpy failed(&missing, &desktop::ExportCommand::exportEnded);
  missing.exportTo(out(QStringLiteral("y.wav")));
  // A failed start may be reported from within exportTo(), so the wait is only for an end that has
  // not come yet.
  if (failed.isEmpty()) {
    ASSERT_TRUE(failed.wait(10000));
  }
  EXPECT_EQ(failed.first().at(0).value<ExportJob::Outcome>(), ExportJob::Outcome::Failed);
  EXPECT_TRUE(outFolder().isEmpty());
}

TEST(ExportRules, TargetNamesAndRendererArguments) {
  const struct {
    const char* chosen;
    const char* written;
  } cases[] = {{"/m/a.wav", "/m/a.wav"},          {"/m/a.WAV", "/m/a.WAV"}, {"/m/a.flac", "/m/a.flac"},
               {"/m/a.FLAC", "/m/a.FLAC"},        {"/m/a", "/m/a.wav"},     {"/m/a.mp3", "/m/a.mp3.wav"},
               {"/m/a.flac.x", "/m/a.flac.x.wav"}};
  // Only .wav and .flac, in either case, are kept as they are. After any other ending .wav is
  // appended, not swapped in: a.mp3 becomes a.mp3.wav.
  for (const auto& c : cases)
    EXPECT_EQ(desktop::exportTarget(QString::fromUtf8(c.chosen)), QString::fromUtf8(c.written)) << c.chosen;

  // The length is passed with 17 significant digits, which is enough for the child to read back
  // exactly the same double. The name with its comma and space stays a single argument, and "--"
  // ends the options before it.
  desktop::ExportRequest request{QStringLiteral("/t/-odd, name.sid"), 3, 95.123456789, QStringLiteral("/m/-x.flac")};
  EXPECT_EQ(desktop::renderArguments(request),
            (QStringList{"--quiet", "--progress", "--subtune", "3", "--seconds", "95.123456789000002", "--output",
                         "/m/-x.flac", "--", "/t/-odd, name.sid"}));
  // A rate, a model and a machine chosen go to the child as well.
  request.rate = 48000;
  request.model = 6581;
  request.clock = tansy::kNtscClock;
  EXPECT_EQ(
      desktop::renderArguments(request),
      (QStringList{"--quiet", "--progress", "--subtune", "3", "--seconds", "95.123456789000002", "--output",
                   "/m/-x.flac", "--rate", "48000", "--model", "6581", "--clock", "ntsc", "--", "/t/-odd, name.sid"}));
  request.rate = request.model = request.clock = 0;
  // Under the classic rules the child renders by them too.
  tansy::sid_set_classic(true);
  EXPECT_EQ(desktop::renderArguments(request).first(), QStringLiteral("--classic"));
  // The setting is global to the process, so it is put back for later tests. EXPECT does not
  // return early, so this line is reached even if the check above fails.
  tansy::sid_set_classic(false);
}

}  // namespace
}  // namespace wavemoor::testing
