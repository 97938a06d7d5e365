// Permission cases as root. Tests run as root on CI, and root reads and writes
// files whatever their permission bits, so a test of an unreadable tune or a
// read-only settings file would check nothing there. These helpers take away
// the two capabilities that override the bits (file read and search, file
// access): for the calling thread while a PermissionBitsHold lives, or for a
// child program (child_process.h). Elsewhere they change nothing.
#pragma once

#include <filesystem>

namespace wavemoor::testing {

// While alive, the calling thread is held to permission bits even as root:
// the overriding capabilities are out of its effective set (capabilities
// belong to a thread on Linux, and the code under test reads on this one).
class PermissionBitsHold {
 public:
  PermissionBitsHold();
  ~PermissionBitsHold();
  PermissionBitsHold(const PermissionBitsHold&) = delete;
  PermissionBitsHold& operator=(const PermissionBitsHold&) = delete;

 private:
  unsigned saved_[6] = {};  // the thread's capability sets as capget gave them
  bool changed_ = false;
};

// In a child between fork and exec: the program it runs cannot gain the
// overriding capabilities even when it starts as root. Async-signal-safe.
void dropPermissionOverridesForExec();

// Whether permission bits can be held here at all: false where the
// capabilities cannot be changed (then a permission case has nothing to show).
bool permissionBitsCanBeHeld();

// Whether this thread can open `path` for reading, or for writing; tests use
// it to skip where the bits cannot be held (no capability support), rather
// than access(2), which asks with the process's full rights.
bool canOpenForReading(const std::filesystem::path& path);
bool canOpenForWriting(const std::filesystem::path& path);

}  // namespace wavemoor::testing
