/*
 * Forks and execs a program, polls until it ends or runs out of time, and returns its exit status,
 * output and peak memory. The child writes to files in a fresh temporary folder, not to pipes, so
 * a large output can't block it while the parent only polls. The parent reads those files once the
 * child has been reaped, then removes the folder.
 */
#include "tests/support/child_process.h"

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <thread>

#include "tests/support/permission_bits.h"

namespace wavemoor::testing {

namespace fs = std::filesystem;

namespace {

std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace

ChildResult runChild(const std::vector<std::string>& args, const ChildOptions& options) {
  ChildResult r;
  std::string pattern = (fs::temp_directory_path() / "wavemoor-child.XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) {
    ADD_FAILURE() << "cannot make a folder for the child's output";
    return r;
  }
  // mkdtemp has replaced the X's in place, so the pattern now holds the real folder name.
  const fs::path capture = pattern;
  const std::string outFile = (capture / "stdout").string(), errFile = (capture / "stderr").string();
  const std::string inFile = options.input.string(), folder = options.workingFolder.string();

  // Everything the child needs is ready before the fork: only
  // async-signal-safe calls from there to exec.
  std::vector<std::string> copies = args;
  // These pointers lead into copies, which must stay unchanged until exec.
  std::vector<char*> argv;
  for (std::string& a : copies) argv.push_back(a.data());
  argv.push_back(nullptr);

  const pid_t pid = ::fork();
  if (pid == 0) {
    const int in = ::open(inFile.c_str(), O_RDONLY);
    const int out = ::open(outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err = ::open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (in < 0 || out < 0 || err < 0) ::_exit(126);
    ::dup2(in, 0), ::dup2(out, 1), ::dup2(err, 2);
    // Comes after the opens, so a relative input path is resolved from the test's folder, but a
    // relative argv[0] from the new one.
    if (!folder.empty() && ::chdir(folder.c_str()) != 0) ::_exit(126);
    if (options.heldToPermissionBits) dropPermissionOverridesForExec();
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  if (pid < 0) {
    ADD_FAILURE() << "cannot start " << args.at(0);
  } else {
    int wstatus = 0;
    rusage usage{};
    const auto deadline = std::chrono::steady_clock::now() + options.limit;
    bool ended = true;
    // With WNOHANG, 0 means still running; the call that reaps the child also fills in usage for
    // it.
    while (::wait4(pid, &wstatus, WNOHANG, &usage) == 0) {
      if (std::chrono::steady_clock::now() > deadline) {
        ::kill(pid, SIGKILL);
        ::wait4(pid, &wstatus, 0, &usage);
        ADD_FAILURE() << args.at(0) << " did not finish within " << options.limit.count() << " s";
        ended = false;
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // After a timeout the status stays -1, yet the output written so far is still returned.
    if (ended) {
      r.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
      if (r.status == 127) ADD_FAILURE() << "cannot run " << args.at(0);
    }
    r.out = slurp(outFile);
    r.err = slurp(errFile);
    r.peakKiB = usage.ru_maxrss;
  }
  std::error_code ec;
  fs::remove_all(capture, ec);
  return r;
}

}  // namespace wavemoor::testing
