// Files and folders dropped on the window, through synthetic drag-and-drop
// events offscreen.
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QMimeData>
#include <QWidget>
#include <QUrl>
#include <unistd.h>

#include "desktop/drop_target.h"
#include "playback/controller_fixture.h"

namespace wavemoor::testing {
namespace {

// Tests dropped files from two sides. Most checks send synthetic events to the player's window and
// follow the drop through to the library, playback and the notice shown. The rest call
// collectDroppedTunes directly to check the folder walk and its limits. The fixture writes its
// files under drop/ in the test's directory, sends a drag-enter and then, only if that was
// accepted, a drop, and gathers every notice in notices_. The drop target is given the player, so
// it is made after the base set-up and destroyed before the base tear-down.
class DropTest : public ControllerTest {
 protected:
  void SetUp() override {
    ControllerTest::SetUp();
    target_ = std::make_unique<desktop::DropTarget>(&player(), [this](const QString& text) { notices_ << text; });
  }
  void TearDown() override {
    target_.reset();
    ControllerTest::TearDown();
  }

  QString tuneAt(const QString& relative) {
    const QString path = dir_.filePath(QStringLiteral("drop/") + relative);
    QDir().mkpath(QFileInfo(path).absolutePath());
    // EXPECT, not ASSERT: a fatal gtest assertion returns without a value, which does not compile
    // in a function that returns one.
    EXPECT_TRUE(writeFile(path.toStdString(), psidImage("Dropped", "Someone")));
    return path;
  }
  QString fileAt(const QString& relative, const QByteArray& bytes) {
    const QString path = dir_.filePath(QStringLiteral("drop/") + relative);
    QDir().mkpath(QFileInfo(path).absolutePath());
    // The file closes when this object goes out of scope, so the bytes are flushed before a drop
    // can read them.
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    return path;
  }

  // Drags `paths` over the window and drops them; true when the window took the drag.
  bool drop(const QStringList& paths) {
    QMimeData data;
    QList<QUrl> urls;
    for (const QString& path : paths) urls << QUrl::fromLocalFile(path);
    data.setUrls(urls);
    QWidget* window = player().window();
    const QPointF at(window->width() / 2.0, window->height() / 2.0);
    QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(window, &enter);
    // A refused drag gets no drop event, so false can mean a refusal at either stage.
    if (!enter.isAccepted()) return false;
    QDropEvent dropped(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(window, &dropped);
    return dropped.isAccepted();
  }

  std::unique_ptr<desktop::DropTarget> target_;
  QStringList notices_;
};

TEST_F(DropTest, TunesAndFoldersJoinTheLibraryAndTheRestIsNamedOnce) {
  const QString loose = tuneAt(QStringLiteral("Loose.sid"));
  const QString upper = tuneAt(QStringLiteral("folder/B Upper.SID"));
  const QString deep = tuneAt(QStringLiteral("folder/sub/A Deep.sid"));
  fileAt(QStringLiteral("folder/notes.txt"), "not a tune, not counted");
  // The content decides, not the suffix. This file counts as left out, while notes.txt beside it
  // does not, since only its name was ever in question.
  fileAt(QStringLiteral("folder/Fake.sid"), "MThd this is no tune file");
  const QString text = fileAt(QStringLiteral("readme.txt"), "hello");
  // A link back up the tree is not followed.
  ASSERT_EQ(::symlink("..", dir_.filePath(QStringLiteral("drop/folder/sub/up")).toLocal8Bit().constData()), 0);

  ASSERT_TRUE(drop({loose, dir_.filePath(QStringLiteral("drop/folder")), text}));
  const QStringList library = player().sidFiles();
  ASSERT_EQ(library.size(), kTunes + 3);
  // Dropped files first, then the folder's tunes by name (files before subfolders).
  EXPECT_EQ(library.mid(kTunes), (QStringList{loose, upper, deep}));
  // As "Open SID File..." does: the first new tune plays.
  EXPECT_TRUE(player().isPlaying());
  EXPECT_EQ(player().displayFiles().at(player().currentIndex()), loose);
  ASSERT_EQ(notices_.size(), 1);
  // The two are Fake.sid, found inside the folder, and readme.txt, which was dropped by itself.
  EXPECT_EQ(notices_[0], QStringLiteral("2 dropped items are no SID tunes and were left out."));

  // Dropping them again adds nothing and says nothing.
  ASSERT_TRUE(drop({loose}));
  EXPECT_EQ(player().sidFiles().size(), kTunes + 3);
  // The list is not cleared between the drops, so a size still at 1 means the second drop gave no
  // notice.
  EXPECT_EQ(notices_.size(), 1);
}

TEST_F(DropTest, DragsWithoutLocalFilesAreRefused) {
  QMimeData data;
  data.setText(QStringLiteral("some text"));
  QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(player().window(), &enter);
  EXPECT_FALSE(enter.isAccepted());
  // No paths means mime data with an empty URL list, which has to be refused just as plain text
  // is.
  EXPECT_FALSE(drop({}));
  EXPECT_EQ(player().sidFiles().size(), kTunes);
}

TEST_F(DropTest, FolderWalksStopAtTheirBounds) {
  // T0 to T5 lie directly in the folder and Deep.sid three levels below it, which makes the 7
  // tunes expected without limits.
  for (int i = 0; i < 6; ++i) tuneAt(QStringLiteral("many/T%1.sid").arg(i));
  tuneAt(QStringLiteral("many/1/2/3/Deep.sid"));
  const QList<QUrl> many{QUrl::fromLocalFile(dir_.filePath(QStringLiteral("drop/many")))};

  const desktop::DroppedTunes all = desktop::collectDroppedTunes(many);
  EXPECT_EQ(all.tunes.size(), 7);
  EXPECT_FALSE(all.limited);

  // The depth of 8 clears Deep.sid's three levels, so the tune count of 4 is what ends this walk,
  // with 4 of the 7 found.
  const desktop::DropLimits few{8, 4, 1000};
  const desktop::DroppedTunes counted = desktop::collectDroppedTunes(many, few);
  EXPECT_EQ(counted.tunes.size(), 4);
  EXPECT_TRUE(counted.limited);
  EXPECT_TRUE(desktop::dropNotice(counted, few).contains(QStringLiteral("up to 4 tunes")));

  // Here the depth of 2 cuts the walk short, since 100 tunes is far above the 7 present. The six
  // at the top are still returned, and limited reports that something was passed over.
  const desktop::DroppedTunes shallow = desktop::collectDroppedTunes(many, {2, 100, 1000});
  EXPECT_EQ(shallow.tunes.size(), 6) << "Deep.sid lies three levels down";
  EXPECT_TRUE(shallow.limited);

  // A FIFO named like a tune is no tune, and reading it does not wait.
  const QString fifo = dir_.filePath(QStringLiteral("drop/Pipe.sid"));
  ASSERT_EQ(::mkfifo(fifo.toLocal8Bit().constData(), 0600), 0);
  const desktop::DroppedTunes piped = desktop::collectDroppedTunes({QUrl::fromLocalFile(fifo)});
  EXPECT_TRUE(piped.tunes.isEmpty());
  EXPECT_EQ(piped.ignored, 1);
}

}  // namespace
}  // namespace wavemoor::testing
