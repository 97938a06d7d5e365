/*
 * Takes file-override capabilities out of the calling thread's effective set and puts them back,
 * drops them for a child before exec, and probes whether files open. The constructor saves the
 * sets and the destructor restores them only if the reduction succeeded. The probe combines the
 * hold with a real open of a mode-0 file.
 */
#include "tests/support/permission_bits.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>
#ifdef __linux__
#include <linux/capability.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#endif

#include <cstring>

namespace wavemoor::testing {

#ifdef __linux__
namespace {
constexpr std::uint32_t kFileOverrides = (1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH);
// The class stores the sets as plain unsigned values, so memcpy in both directions needs the sizes
// to match.
static_assert(sizeof(__user_cap_data_struct[2]) == sizeof(unsigned[6]));
}  // namespace
#endif

PermissionBitsHold::PermissionBitsHold() {
#ifdef __linux__
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct saved[2] = {};
  if (::syscall(SYS_capget, &header, saved) != 0) return;
  std::memcpy(saved_, saved, sizeof saved);
  __user_cap_data_struct reduced[2] = {saved[0], saved[1]};
  // The permitted set keeps both bits, which is what lets the destructor raise them again.
  reduced[0].effective &= ~kFileOverrides;
  changed_ = ::syscall(SYS_capset, &header, reduced) == 0;
#endif
}

PermissionBitsHold::~PermissionBitsHold() {
#ifdef __linux__
  if (!changed_) return;
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct saved[2] = {};
  std::memcpy(saved, saved_, sizeof saved);
  ::syscall(SYS_capset, &header, saved);
#endif
}

void dropPermissionOverridesForExec() {
#ifdef __linux__
  ::prctl(PR_CAPBSET_DROP, CAP_DAC_OVERRIDE, 0, 0, 0);
  ::prctl(PR_CAPBSET_DROP, CAP_DAC_READ_SEARCH, 0, 0, 0);
#endif
}

namespace {
bool canOpen(const std::filesystem::path& path, int flags) {
  // Without O_NONBLOCK, opening a FIFO could wait for its other end.
  const int fd = ::open(path.c_str(), flags | O_NONBLOCK | O_CLOEXEC);
  if (fd >= 0) ::close(fd);
  return fd >= 0;
}
}  // namespace

bool canOpenForReading(const std::filesystem::path& path) { return canOpen(path, O_RDONLY); }

bool permissionBitsCanBeHeld() {
  // Probed once per process; later calls return the first answer.
  static const bool held = [] {
    char name[] = "/tmp/wavemoor-bits.XXXXXX";
    const int fd = ::mkstemp(name);
    if (fd < 0) return false;
    ::close(fd);
    ::chmod(name, 0);
    bool unreadable = false;
    {
      // The inner scope restores the capabilities before the file is unlinked.
      const PermissionBitsHold hold;
      unreadable = !canOpenForReading(name);
    }
    ::unlink(name);
    return unreadable;
  }();
  return held;
}
bool canOpenForWriting(const std::filesystem::path& path) { return canOpen(path, O_WRONLY); }

}  // namespace wavemoor::testing
