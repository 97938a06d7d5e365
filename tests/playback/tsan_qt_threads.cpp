// Qt's own helper threads (the file dialog's directory reader, the raster
// painter's fill workers) hand data over through Qt's futex-based locks,
// which ThreadSanitizer cannot see because the distribution's Qt is not built
// with it. Memory functions called from inside Qt are therefore not checked;
// every access of our own code (the controller, the engine on both threads,
// the output volume) still is.
//
// A result handed back to the window's thread by a queued call (the
// collection's searches) travels inside Qt's event queue: its closure is
// built on the worker and read on the window's thread, ordered by that
// queue's lock, which is one of those unseen locks.
//
// The C library guards its time-zone state (read whenever a file time becomes
// a local time: QSettings and QLockFile on the save thread, the sound
// library on the main thread) with a lock of its own, equally unseen.
extern "C" const char* __tsan_default_suppressions();
extern "C" const char* __tsan_default_suppressions() {
  return "called_from_lib:libQt6Core.so\n"
         "called_from_lib:libQt6Gui.so\n"
         "called_from_lib:libQt6Widgets.so\n"
         "race:wavemoor::playback::CollectionBrowser::CollectionBrowser\n"
         "race:tzset_internal\n";
}
