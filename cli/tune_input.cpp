#include "cli/tune_input.h"

#ifdef WAVEMOOR_RENDER_WITH_LIBRARY
#include <QString>

#include "library/catalogue.h"
#include "library/header_text.h"
#include "library/songlengths.h"
#include "library/tune_file.h"
#include "library/tune_length.h"
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#endif

namespace wavemoor::render {

namespace {
constexpr std::size_t kReadLimit = 65536;  // the engine looks at no more of a file
}

#ifdef WAVEMOOR_RENDER_WITH_LIBRARY

bool readTune(const std::string& path, std::vector<std::uint8_t>& out, std::string& error) {
    return readFileBounded(path, kReadLimit, out, &error);
}

double defaultSeconds(const std::string& path, int subtune) {
    return library::tuneLength(QString::fromLocal8Bit(path.c_str()), subtune);
}

bool useSongLengths(const std::string& path, std::string& error) {
    QString reason;
    if (library::addSongLengthDatabase(QString::fromLocal8Bit(path.c_str()), &reason)) return true;
    error = reason.toStdString();
    return false;
}

std::string lengthsText(const std::string& path) {
    const auto lengths = library::databaseLengths(QString::fromLocal8Bit(path.c_str()));
    if (lengths.empty()) return "unknown";
    QString text;
    for (const std::int32_t ms : lengths) {
        if (!text.isEmpty()) text += QLatin1Char(' ');
        text += library::lengthText(ms);
    }
    return text.toStdString();
}

std::string headerLine(const char* raw) {
    QString text = library::headerText(QByteArrayView(raw));
    for (QChar& c : text)
        if (c.unicode() < 0x20 || (c.unicode() >= 0x7F && c.unicode() < 0xA0)) c = QLatin1Char('?');
    return text.toUtf8().toStdString();
}

#else

namespace {

std::string reasonFor(int err) {
    switch (err) {
        case ENOENT: return "no such file";
        case EACCES: return "permission denied";
        case EISDIR: return "is a folder";
        default: return std::strerror(err);
    }
}

std::string kindReason(mode_t mode) { return S_ISDIR(mode) ? "is a folder" : "not a regular file"; }

}  // namespace

bool readTune(const std::string& path, std::vector<std::uint8_t>& out, std::string& error) {
    out.clear();
    // Look before opening: opening a device can have effects of its own.
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        error = reasonFor(errno);
        return false;
    }
    if (!S_ISREG(st.st_mode)) {
        error = kindReason(st.st_mode);
        return false;
    }
    // Non-blocking, so a FIFO slipped in after the look cannot hang the read.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        error = reasonFor(errno);
        return false;
    }
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        error = kindReason(st.st_mode);
        ::close(fd);
        return false;
    }
    out.resize(kReadLimit);
    std::size_t got = 0;
    while (got < kReadLimit) {
        const ssize_t n = ::read(fd, out.data() + got, kReadLimit - got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            error = reasonFor(errno);
            ::close(fd);
            out.clear();
            return false;
        }
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    ::close(fd);
    out.resize(got);
    return true;
}

double defaultSeconds(const std::string&, int) { return 180.0; }

bool useSongLengths(const std::string&, std::string& error) {
    error = "built without song-length support";
    return false;
}

std::string lengthsText(const std::string&) { return "unknown"; }

std::string headerLine(const char* s) {
    std::string t(s);
    for (char& ch : t)
        if (static_cast<unsigned char>(ch) < 0x20 || ch == 0x7F) ch = '?';
    return t;
}

#endif

}  // namespace wavemoor::render
