// The render's output: standard output, or a temporary file beside the target
// that is renamed over it only when everything was written. A target that
// exists and is neither a regular file nor a folder (a device, a FIFO) is
// written directly.
//
// A render that was killed outright leaves its temporary file; the next
// render to the same target removes such leftovers (see open()).
//
// Waiting never blocks without a bound: opening a FIFO until a reader comes
// and writing into a full pipe are done in short waits, between which the
// stop flag (set by a signal handler) is looked at.
#pragma once

#include <csignal>
#include <cstddef>
#include <cstdint>
#include <string>

namespace wavemoor::render {

class OutputFile {
 public:
  OutputFile() = default;
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;
  ~OutputFile();  // an output never committed is removed

  // While *flag is non-zero, waits end and open/write fail with
  // interrupted() true.
  void setStopFlag(const volatile std::sig_atomic_t* flag) { stop_ = flag; }
  bool interrupted() const { return interrupted_; }

  // "-" is standard output. Returns false with the reason in `error`.
  // Before a temporary file is made beside the target, leftovers of earlier
  // renders to the same target (".NAME.XXXXXX", not locked by a render
  // that runs) are removed.
  bool open(const std::string& target, std::string& error);
  bool write(const void* data, std::size_t size, std::string& error);
  bool commit(std::string& error);
  void discard();
  // The open file's descriptor (-1 when closed), for writers that seek.
  int descriptor() const { return fd_; }

 private:
  bool stopRequested();
  bool waitWritable(std::string& error);

  const volatile std::sig_atomic_t* stop_ = nullptr;
  bool interrupted_ = false;
  bool pollWrites_ = false;  // a pipe, FIFO or device: wait for room before each piece
  std::string target_;
  std::string temp_;
  int fd_ = -1;
  bool toStdout_ = false;
  bool direct_ = false;  // writing into an existing device or FIFO
};

// True when `output` names the same file as `input` (the same inode, also
// through a symbolic or hard link); "-" is standard output.
bool sameFile(const std::string& input, const std::string& output);

// Removes the temporary files ".NAME.XXXXXX" that killed renders left beside
// `target`, except those a running render holds (it keeps a lock on its own).
void removeStaleTemporaries(const std::string& target);

}  // namespace wavemoor::render
