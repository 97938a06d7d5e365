// The render's output: standard output, or a temporary file beside the target
// that is renamed over it only when everything was written. A target that
// exists and is neither a regular file nor a folder (a device, a FIFO) is
// written directly.
#pragma once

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

    // "-" is standard output. Returns false with the reason in `error`.
    bool open(const std::string& target, std::string& error);
    bool write(const void* data, std::size_t size, std::string& error);
    bool commit(std::string& error);
    void discard();
    // The open file's descriptor (-1 when closed), for writers that seek.
    int descriptor() const { return fd_; }

private:
    std::string target_;
    std::string temp_;
    int fd_ = -1;
    bool toStdout_ = false;
    bool direct_ = false;  // writing into an existing device or FIFO
};

}  // namespace wavemoor::render
