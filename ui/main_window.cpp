/*
 * Builds the whole window as one tree of widgets and returns raw pointers to the parts a caller
 * needs, then offers two helpers that work on the finished window. Construction runs from the
 * outside in, because place() records the parent's size at that moment as the reference for later
 * resizes: the content gets its size before its children are placed, and the player bar before its
 * own. Frames count y upwards from the parent's bottom edge. The small factory functions give the
 * widgets name, font, colour and focus rule. No signals are connected here, so values set during
 * construction reach no handler of the caller's.
 */
#include "ui/main_window.h"

#include <QAction>
#include <QGuiApplication>
#include <QLabel>
#include <QLayout>
#include <QListView>
#include <QMainWindow>
#include <QMenu>
#include <QProxyStyle>
#include <QPushButton>
#include <QScreen>
#include <QSlider>
#include <QVBoxLayout>

#include "ui/elided_label.h"
#include "ui/frame_layout.h"
#include "ui/segmented_control.h"
#include "ui/symbols.h"
#include "ui/track_list_model.h"
#include "ui/transport_buttons.h"

namespace wavemoor::ui {
namespace {

// The frames below are written for this size; the resizing rules carry them to any other.
constexpr double W = 500;  // content width at creation
constexpr double H = 680;  // content height at creation
constexpr double kTopBarHeight = 50;
constexpr double kPlayerBarHeight = 215;

const QColor kPlayerBarBackground{20, 15, 36, 250};  // 0.08, 0.06, 0.14, 0.98
const QColor kSeparator{255, 171, 0, 77};            // accent, alpha 0.3
const QColor kAboutText{128, 128, 179};              // 0.5, 0.5, 0.7

// The resizing rules the layout uses, named by what a view does as the
// window grows (the bottom margin flexible: it stays at the top).
constexpr unsigned kStaysRight = kFlexibleLeftMargin;                             // 1
constexpr unsigned kStretchesWidth = kFlexibleWidth;                              // 2
// Both margins share a change in proportion to their own size, so only a view in the exact middle
// keeps its distance to the centre line; the others drift outwards a little as the bar widens.
constexpr unsigned kStaysCentred = kFlexibleLeftMargin | kFlexibleRightMargin;    // 5
constexpr unsigned kStaysTop = kFlexibleBottomMargin;                             // 8
constexpr unsigned kStaysTopRight = kFlexibleLeftMargin | kFlexibleBottomMargin;  // 9
constexpr unsigned kStretchesBoth = kFlexibleWidth | kFlexibleHeight;             // 18

const QString kFooterText = QStringLiteral("\u00A9 2026 The Wavemoor developers");

// A click on a slider's groove moves the knob there at once, as a drag would.
class JumpToClickStyle : public QProxyStyle {
 public:
  int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                QStyleHintReturn* returnData) const override {
    // The answer is a mask of mouse buttons, and every other hint goes on to the base style, so
    // the slider otherwise looks and behaves as usual.
    if (hint == SH_Slider_AbsoluteSetButtons) return Qt::LeftButton;
    return QProxyStyle::styleHint(hint, option, widget, returnData);
  }
};

// All three colour groups are set, or the colour would change when the window loses focus or the
// widget is disabled. A child widget does not paint its Window colour by itself, hence the
// auto-fill.
void fillBackground(QWidget* widget, const QColor& colour) {
  QPalette palette = widget->palette();
  for (const auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
    palette.setColor(group, QPalette::Window, colour);
  }
  widget->setPalette(palette);
  widget->setAutoFillBackground(true);
}

// Labels draw with WindowText (ElidedLabel through foregroundRole()) and push buttons with
// ButtonText, so setting both serves either kind.
void setTextColour(QWidget* widget, const QColor& colour) {
  QPalette palette = widget->palette();
  for (const auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
    palette.setColor(group, QPalette::WindowText, colour);
    palette.setColor(group, QPalette::ButtonText, colour);
  }
  widget->setPalette(palette);
}

// The size is in pixels, like the frames, so a text keeps its proportion to its frame whatever the
// screen's font resolution.
QFont systemFont(int pixelSize, QFont::Weight weight = QFont::Normal) {
  QFont font = QGuiApplication::font();
  font.setPixelSize(pixelSize);
  font.setWeight(weight);
  return font;
}

// Takes a finished label rather than creating one, so that an ElidedLabel gets the same treatment
// as the plain labels from makeLabel.
QLabel* styleLabel(QLabel* label, const char* name, const QFont& font, const QColor& colour,
                   Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter) {
  label->setObjectName(QLatin1String(name));
  label->setFont(font);
  label->setAlignment(alignment);
  setTextColour(label, colour);
  return label;
}

QLabel* makeLabel(QWidget* parent, const char* name, const QString& text, const QFont& font, const QColor& colour,
                  Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter) {
  return styleLabel(new QLabel(text, parent), name, font, colour, alignment);
}

QPushButton* makePushButton(QWidget* parent, const char* name, const QString& title) {
  auto* button = new QPushButton(title, parent);
  button->setObjectName(QLatin1String(name));
  button->setFont(systemFont(12));
  // Reached by Tab but not by a click, so using a button with the mouse leaves the keyboard focus
  // where it was, for instance in the list.
  button->setFocusPolicy(Qt::TabFocus);
  return button;
}

// A borderless button that shows a symbol or a short coloured text.
QPushButton* makeInlineButton(QWidget* parent, const char* name, int fontPixels) {
  auto* button = new QPushButton(parent);
  button->setObjectName(QLatin1String(name));
  button->setFlat(true);
  button->setFont(systemFont(fontPixels));
  button->setFocusPolicy(Qt::TabFocus);
  button->setCursor(Qt::ArrowCursor);
  return button;
}

QSlider* makeSlider(QWidget* parent, const char* name, int maximum, int value) {
  auto* slider = new QSlider(Qt::Horizontal, parent);
  slider->setObjectName(QLatin1String(name));
  // The range comes before the value because setValue() clamps to the present range: with
  // QSlider's default of 0 to 99, a volume of 800 would end up as 99.
  slider->setRange(0, maximum);
  slider->setValue(value);
  slider->setTracking(true);  // the value is reported all through a drag
  auto* style = new JumpToClickStyle;
  // setStyle() takes no ownership; as the slider's child, the style is deleted along with it.
  style->setParent(slider);
  slider->setStyle(style);
  return slider;
}

// Previous, next and stop: the symbol image when the theme has it, else the text.
void drawTransportButton(QPushButton* button, const QString& symbol, int pointSize, const QColor& tint,
                         const QString& fallback, int fallbackPixels, bool fallbackBold) {
  if (!setSymbolTitle(button, symbol, pointSize, tint)) {
    setTextTitle(button, fallback, fallbackPixels, fallbackBold, tint);
  }
}

// Returns null, and creates no widget, when the symbol has no image. Callers must test the result
// before place(), which dereferences its child.
QLabel* makeVolumeIcon(QWidget* parent, const char* name, const QString& symbol) {
  const QIcon icon = symbolImage(symbol, 12, kSecondaryLabel);
  if (icon.isNull()) return nullptr;
  auto* label = new QLabel(parent);
  label->setObjectName(QLatin1String(name));
  label->setAlignment(Qt::AlignCenter);
  label->setPixmap(icon.pixmap(QSize(12, 12)));
  return label;
}

}  // namespace

// The returned window has no parent, so the caller owns it. The other widgets are its descendants
// and go with it, which leaves every pointer in the struct dangling once the window is deleted.
MainWindowWidgets buildMainWindow(TrackRows* rows) {
  MainWindowWidgets w;

  // Window: content 500 x 680, at least 400 x 450, dark.
  auto* window = new QMainWindow;
  window->setObjectName(QStringLiteral("mainWindow"));
  window->setWindowTitle(QStringLiteral("Wavemoor"));
  // The dark palette goes on first, since fillBackground() starts from the palette the widget
  // already has and replaces only the Window colour.
  window->setPalette(darkPalette(window->palette()));
  fillBackground(window, kWindowBackground);
  auto* content = new QWidget;
  content->setObjectName(QStringLiteral("content"));
  // The minimum is set on the content, so a menu bar adds to the window's minimum instead of
  // taking room from the frames. At 450 high with the player bar up, the list still has 450 - 50 -
  // 215 = 185.
  content->setMinimumSize(400, 450);
  window->setCentralWidget(content);
  window->move(200, 200);
  window->resize(int(W), int(H));
  // Resizing the window does not lay out its central widget before the first show, so the content
  // is sized by hand. Otherwise place() would record a wrong reference size for every frame below.
  content->resize(int(W), int(H));
  w.window = window;
  w.content = content;

  // Top bar: the top 50 points.
  w.addNewButton = makePushButton(content, "addNewButton", QStringLiteral("+ Add New"));
  // The bottom edge is at 638 and the top edge at 668, which is 12 below the content's top. The
  // flexible bottom margin absorbs any change in height, so those 12 stay.
  place(w.addNewButton, {10, H - 42, 70, 30}, kStaysTop);
  w.playlistButton = makePushButton(content, "playlistButton", QStringLiteral("Playlist"));
  place(w.playlistButton, {85, H - 42, 80, 30}, kStaysTop);
  w.sortControl = new SegmentedControl({QStringLiteral("Top 100"), QStringLiteral("A-Z")}, content);
  w.sortControl->setObjectName(QStringLiteral("sortControl"));
  // Four lower than the buttons but starting two higher: 640 + 13 and 638 + 15 both give 653, so
  // the row shares one middle line.
  place(w.sortControl, {175, H - 40, 140, 26}, kStaysTop);
  w.aboutButton = makeInlineButton(content, "aboutButton", 12);
  setTextTitle(w.aboutButton, QStringLiteral("About"), 12, false, kAboutText);
  place(w.aboutButton, {W - 70, H - 40, 60, 26}, kStaysTopRight);

  // List area: the track table filling a container placed at the area's frame.
  w.scrollView = new QWidget(content);
  w.scrollView->setObjectName(QStringLiteral("scrollView"));
  // The frame rules move only this container, and the layout inside it sizes the list. The list
  // itself must not be placed, or two mechanisms would set its geometry.
  place(w.scrollView, {0, 0, W, H - kTopBarHeight}, kStretchesBoth);
  auto* listLayout = new QVBoxLayout(w.scrollView);
  listLayout->setContentsMargins(0, 0, 0, 0);
  w.tableView = new QListView(w.scrollView);
  w.tableView->setObjectName(QStringLiteral("tableView"));
  listLayout->addWidget(w.tableView);
  w.tableView->setFrameShape(QFrame::NoFrame);
  // The view measures one row and takes its size for all of them, which holds only while the
  // delegate gives every row the same height.
  w.tableView->setUniformItemSizes(true);
  w.tableView->setSelectionMode(QAbstractItemView::ExtendedSelection);
  w.tableView->setSelectionBehavior(QAbstractItemView::SelectRows);
  w.tableView->setEditTriggers(QAbstractItemView::NoEditTriggers);
  w.tableView->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  w.tableView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  w.tableView->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  // A right click now only emits customContextMenuRequested; the menu built below appears when a
  // handler of that signal pops it up.
  w.tableView->setContextMenuPolicy(Qt::CustomContextMenu);
  {
    QPalette palette = w.tableView->palette();
    for (const auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
      // Item views paint their background with Base, not Window, so fillBackground() would not
      // colour the list.
      palette.setColor(group, QPalette::Base, kListBackground);
    }
    w.tableView->setPalette(palette);
  }
  w.trackModel = new TrackListModel(rows, w.tableView);
  // This also creates the view's selection model, so connections to that must be made afterwards
  // and again if the model is ever replaced.
  w.tableView->setModel(w.trackModel);
  w.tableView->setItemDelegate(new TrackRowDelegate(w.tableView));
  w.contextMenu = new QMenu(QStringLiteral("Context"), w.tableView);
  w.contextMenu->setObjectName(QStringLiteral("contextMenu"));
  w.addToPlaylistAction = w.contextMenu->addAction(QStringLiteral("Add to Playlist..."));
  w.removeFromPlaylistAction = w.contextMenu->addAction(QStringLiteral("Remove from Playlist"));

  // Player bar: the bottom 215 points, over the list area, hidden until a tune plays.
  auto* bar = new QWidget(content);
  bar->setObjectName(QStringLiteral("playerBar"));
  fillBackground(bar, kPlayerBarBackground);
  // Siblings stack in the order they are created, so the bar lies above the list container. It
  // must have its 500 x 215 size before its children are placed against it.
  place(bar, {0, 0, W, kPlayerBarHeight}, kStretchesWidth);
  w.playerBar = bar;
  constexpr double cx = W / 2;          // the bar's centre line, 250
  constexpr double gx = (W - 160) / 2;  // left edge of the volume group, 170

  w.separatorLine = new QWidget(bar);
  w.separatorLine->setObjectName(QStringLiteral("separatorLine"));
  fillBackground(w.separatorLine, kSeparator);
  place(w.separatorLine, {0, 174, W, 1}, kStretchesWidth);

  // A name of any length stays on its line, elided.
  w.titleLabel = styleLabel(new ElidedLabel(bar), "titleLabel", systemFont(15, QFont::Bold), kAccent);
  // The right margin of 85 is fixed, so the label takes all the growth: 400 wide in a bar of 500,
  // 500 wide in a bar of 600.
  place(w.titleLabel, {15, 142, 400, 22}, kStretchesWidth);
  w.authorLabel = styleLabel(new ElidedLabel(bar), "authorLabel", systemFont(12), kLightGrey);
  place(w.authorLabel, {15, 123, 400, 18}, kStretchesWidth);

  w.prevBtn = makeInlineButton(bar, "prevBtn", 20);
  // The button may show only an image or a glyph, so a screen reader needs this name.
  w.prevBtn->setAccessibleName(QStringLiteral("Previous"));
  w.prevBtn->setToolTip(QStringLiteral("Previous Track"));
  drawTransportButton(w.prevBtn, QStringLiteral("backward.end.fill"), 16, kWhite, QStringLiteral("\u23EE"), 20, false);
  // In a bar of 600 the left margin of 165 takes 100 * 165 / 460, about 36, of the growth, so the
  // button moves to about 201. The next button mirrors it and ends as far from the centre.
  place(w.prevBtn, {cx - 85, 82, 40, 36}, kStaysCentred);

  w.playPauseBtn = makeInlineButton(bar, "playPauseBtn", 26);
  drawPlayPauseButton(w.playPauseBtn, false);
  place(w.playPauseBtn, {cx - 22, 78, 44, 44}, kStaysCentred);

  w.nextBtn = makeInlineButton(bar, "nextBtn", 20);
  w.nextBtn->setAccessibleName(QStringLiteral("Next"));
  w.nextBtn->setToolTip(QStringLiteral("Next Track"));
  drawTransportButton(w.nextBtn, QStringLiteral("forward.end.fill"), 16, kWhite, QStringLiteral("\u23ED"), 20, false);
  place(w.nextBtn, {cx + 45, 82, 40, 36}, kStaysCentred);

  w.modeBtn = makeInlineButton(bar, "modeBtn", 16);
  drawModeButton(w.modeBtn, 0);
  place(w.modeBtn, {cx + 90, 86, 36, 28}, kStaysCentred);

  w.stopBtn = makeInlineButton(bar, "stopBtn", 13);
  w.stopBtn->setAccessibleName(QStringLiteral("Stop"));
  w.stopBtn->setToolTip(QStringLiteral("Stop"));
  drawTransportButton(w.stopBtn, QStringLiteral("stop.fill"), 14, kStopRed, QStringLiteral("Stop"), 13, true);
  // At the narrowest bar, 400, this button starts at 345 while the mode button ends near 303, so
  // the two do not meet.
  place(w.stopBtn, {W - 55, 86, 36, 32}, kStaysRight);

  const QFont timeFont = systemFont(11);
  w.elapsedLabel =
      makeLabel(bar, "elapsedLabel", QStringLiteral("0:00"), timeFont, kLightGrey, Qt::AlignRight | Qt::AlignVCenter);
  place(w.elapsedLabel, {10, 66, 45, 18}, kFixed);
  // 180000 milliseconds are three minutes, in agreement with the initial "-3:00"; the steps below
  // are one and ten seconds.
  w.progressSlider = makeSlider(bar, "progressSlider", 180000, 0);
  w.progressSlider->setSingleStep(1000);
  w.progressSlider->setPageStep(10000);
  // Spans 60 to 440 between the time labels. The slider alone stretches and the right label
  // follows the edge, so the gaps of 5 on both sides stay.
  place(w.progressSlider, {60, 66, W - 120, 20}, kStretchesWidth);
  w.remainingLabel =
      makeLabel(bar, "remainingLabel", QStringLiteral("-3:00"), timeFont, kLightGrey, Qt::AlignLeft | Qt::AlignVCenter);
  place(w.remainingLabel, {W - 55, 66, 45, 18}, kStaysRight);

  w.quietVolumeIcon = makeVolumeIcon(bar, "quietVolumeIcon", QStringLiteral("speaker.fill"));
  if (w.quietVolumeIcon) place(w.quietVolumeIcon, {gx, 34, 18, 18}, kFixed);
  // Starts at 0.8 of full volume, with steps of 0.01 and 0.1. The player has to be given this
  // value separately, as nothing is connected yet.
  w.volumeSlider = makeSlider(bar, "volumeSlider", 1000, 800);
  w.volumeSlider->setSingleStep(10);
  w.volumeSlider->setPageStep(100);
  {
    QPalette palette = w.volumeSlider->palette();
    // Disabled is left out, so a disabled slider keeps its inherited colour.
    for (const auto group : {QPalette::Active, QPalette::Inactive}) {
      palette.setColor(group, QPalette::Highlight, kSystemBlue);
    }
    w.volumeSlider->setPalette(palette);
  }
  // Runs from 192 to 308, between the icons at 170 to 188 and 310 to 330. All three are fixed;
  // with flexible margins each would move by a different amount and the group would pull apart.
  place(w.volumeSlider, {gx + 22, 34, 160 - 44, 20}, kFixed);
  w.loudVolumeIcon = makeVolumeIcon(bar, "loudVolumeIcon", QStringLiteral("speaker.wave.3.fill"));
  if (w.loudVolumeIcon) place(w.loudVolumeIcon, {gx + 160 - 20, 34, 20, 18}, kFixed);

  w.footerLabel = makeLabel(bar, "footerLabel", kFooterText, systemFont(9), kTertiaryLabel, Qt::AlignCenter);
  place(w.footerLabel, {0, 6, W, 14}, kStretchesWidth);

  // An explicit hide also keeps the bar hidden when the window is shown. Showing it later does not
  // shrink the list; that takes a call to placeListArea().
  bar->hide();
  // Derive the window's minimum from the content's now, not at the first show.
  window->layout()->activate();
  return w;
}

// Keeps the container's x and width and works out the rest from the content's present height: at
// 680 the list is 415 high above the bar and 630 without it. setFrame() stores the result as the
// new reference and keeps the stretching rule, so later resizes start from here. Calling it twice
// changes nothing.
void placeListArea(const MainWindowWidgets& widgets, bool abovePlayerBar) {
  const QRectF frame = frameOf(widgets.scrollView);
  const double contentHeight = widgets.content->height();
  const double bottom = abovePlayerBar ? kPlayerBarHeight : 0;
  setFrame(widgets.scrollView, {frame.x(), bottom, frame.width(), contentHeight - kTopBarHeight - bottom});
}

void centreOnScreen(QWidget* window) {
  QScreen* screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
  if (!screen) return;
  // The frame includes the title bar and borders, and move() positions that same frame, so the
  // window is centred as the user sees it. The available area leaves out panels and docks.
  QRect frame = window->frameGeometry();
  frame.moveCenter(screen->availableGeometry().center());
  window->move(frame.topLeft());
}

}  // namespace wavemoor::ui
