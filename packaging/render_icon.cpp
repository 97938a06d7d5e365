// Build tool: draws the SVG application icon as PNG files of the sizes
// desktops look for in the hicolor theme (menus, docks, the software centre).
// usage: render_icon ICON.svg OUTPUT-FOLDER SIZE...
// writes OUTPUT-FOLDER/<SIZE>x<SIZE>/apps/wavemoor.png for every SIZE.
#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QImageReader>
#include <cstdio>

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const QStringList args = QCoreApplication::arguments();
  if (args.size() < 4) {
    std::fputs("usage: render_icon ICON.svg OUTPUT-FOLDER SIZE...\n", stderr);
    return 2;
  }
  for (qsizetype i = 3; i < args.size(); ++i) {
    const int size = args.at(i).toInt();
    QImageReader reader(args.at(1));
    reader.setScaledSize(QSize(size, size));
    const QImage image = reader.read();
    if (size <= 0 || image.isNull()) {
      std::fprintf(stderr, "render_icon: cannot draw %s at %d pixels: %s\n", qPrintable(args.at(1)), size,
                   qPrintable(reader.errorString()));
      return 1;
    }
    const QString folder = QStringLiteral("%1/%2x%2/apps").arg(args.at(2)).arg(size);
    if (!QDir().mkpath(folder) || !image.save(folder + QStringLiteral("/wavemoor.png"))) {
      std::fprintf(stderr, "render_icon: cannot write into %s\n", qPrintable(folder));
      return 1;
    }
  }
  return 0;
}
