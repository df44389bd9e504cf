#include "captured_lines.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>
#include <string>

#include <wx/stream.h>
#include <wx/txtstrm.h>

#include "captured_stream_conv.h"
#include "memory_reserve.h"
#include "utf8_sequence.h"

namespace {

constexpr size_t kChunkSize = size_t(1) << 20;

// The next chunk of the file's first `size` bytes from `offset` on, empty at their end; false
// on a read error. Sized to what is left, so that a short capture costs a short buffer.
bool ReadChunk(int fd, off_t size, off_t& offset, std::string& chunk) {
  chunk.resize(size_t(std::min(off_t(kChunkSize), std::max(size - offset, off_t(0)))));
  size_t filled = 0;
  while (filled < chunk.size()) {
    const ssize_t got = pread(fd, &chunk[filled], chunk.size() - filled, offset);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return false;
    if (got == 0) break;
    filled += size_t(got);
    offset += got;
  }
  chunk.resize(filled);
  return true;
}

// The file from `offset` on as a wx stream, after the bytes of `prefix`.
class CaptureInputStream : public wxInputStream {
 public:
  CaptureInputStream(int file, off_t end, off_t from, const char* prefix)
      : fd(file), fileSize(end), offset(from), pending(prefix) {}

  bool ReadError() const { return readError; }

 protected:
  size_t OnSysRead(void* buffer, size_t size) override {
    if (pendingStart == pending.size()) {
      pendingStart = 0;
      if (!ReadChunk(fd, fileSize, offset, pending)) {
        readError = true;
        m_lasterror = wxSTREAM_READ_ERROR;
        return 0;
      }
      if (pending.empty()) {
        m_lasterror = wxSTREAM_EOF;
        return 0;
      }
    }
    const size_t count = std::min(size, pending.size() - pendingStart);
    std::memcpy(buffer, pending.data() + pendingStart, count);
    pendingStart += count;
    return count;
  }

 private:
  int fd;
  off_t fileSize;
  off_t offset;
  std::string pending;
  size_t pendingStart = 0;
  bool readError = false;
};

// The library's own way, its ReadAll of wxExecute line by line: what every stream that is not
// plain UTF-8 text goes through. A primed stream continues one whose earlier lines were plain
// UTF-8: the converter has then settled on UTF-8 and seen no byte-order mark, which the one
// line "x\n" in front reproduces.
bool AppendLinesAsTheLibraryDoes(int fd, off_t size, off_t offset, bool primed,
                                 wxArrayString& lines) {
  CaptureInputStream stream(fd, size, offset, primed ? "x\n" : "");
  wxTextInputStream text(stream, " \t", CapturedStreamConv());
  if (primed) text.ReadLine();
  for (;;) {
    const wxString line = text.ReadLine();
    if (stream.Eof()) {
      if (!line.empty()) lines.Add(line);
      break;
    }
    if (!stream) break;
    lines.Add(line);
  }
  return !stream.ReadError();
}

const unsigned char* Bytes(const std::string& buffer, size_t index) {
  return reinterpret_cast<const unsigned char*>(buffer.data()) + index;
}

// Appends one line of well-formed UTF-8, sized to its length.
void AppendUtf8Line(const unsigned char* p, const unsigned char* end, std::wstring& wide,
                    wxArrayString& lines) {
  wide.clear();
  while (p < end) {
    const unsigned char lead = *p;
    if (lead < 0x80) {
      wide += wchar_t(lead);
      ++p;
      continue;
    }
    const int length = lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    unsigned long code = lead & (0x7F >> length);
    for (int i = 1; i < length; ++i) code = (code << 6) | (p[i] & 0x3F);
    wide += wchar_t(code);
    p += length;
  }
  lines.Add(wxEmptyString);
  lines.Last().assign(wide.data(), wide.size());
}

// How many lines the file holds at most, so that the array grows once.
bool CountLineEnds(int fd, off_t size, size_t& count) {
  count = 0;
  std::string chunk;
  bool afterCarriageReturn = false;
  for (off_t offset = 0;;) {
    if (!ReadChunk(fd, size, offset, chunk)) return false;
    if (chunk.empty()) return true;
    for (const char c : chunk) {
      if (c == '\n') count += afterCarriageReturn ? 0 : 1;
      if (c == '\r') ++count;
      afterCarriageReturn = c == '\r';
    }
  }
}

// Reads plain UTF-8 text line by line, which the library would decode the same way, up to the
// first line that holds anything else: a NUL, a byte that is not well-formed UTF-8, a lone
// "\r" that ends the stream or stands before such a byte. From the start of that line on the
// library's own reading takes over (at the very start of the stream also for a first byte
// that may open a byte-order mark).
bool AppendAllLines(int fd, off_t size, wxArrayString& lines) {
  std::string buffer;  // the file's bytes from bufferOffset on
  off_t bufferOffset = 0, readOffset = 0;
  bool atEnd = false;
  std::wstring wide;
  size_t start = 0, i = 0;  // the current line's start and the scan, in buffer
  // Keeps the current line and reads the next chunk behind it.
  auto readMore = [&]() {
    buffer.erase(0, start);
    bufferOffset += off_t(start);
    i -= start;
    start = 0;
    std::string chunk;
    if (!ReadChunk(fd, size, readOffset, chunk)) return false;
    atEnd = chunk.empty();
    buffer += chunk;
    return true;
  };
  auto handOver = [&]() {
    const off_t lineOffset = bufferOffset + off_t(start);
    return AppendLinesAsTheLibraryDoes(fd, size, lineOffset, lineOffset > 0, lines);
  };

  if (!readMore()) return false;
  if (buffer.empty()) return true;
  if (buffer[0] == '\0' || static_cast<unsigned char>(buffer[0]) >= 0x80) return handOver();
  for (;;) {
    if (i == buffer.size()) {
      if (!atEnd && !readMore()) return false;
      if (atEnd) {
        if (start < i) AppendUtf8Line(Bytes(buffer, start), Bytes(buffer, i), wide, lines);
        return true;
      }
      continue;
    }
    const unsigned char c = static_cast<unsigned char>(buffer[i]);
    if (c == '\n') {
      AppendUtf8Line(Bytes(buffer, start), Bytes(buffer, i), wide, lines);
      start = ++i;
    } else if (c == '\r') {
      if (i + 1 == buffer.size()) {
        if (!atEnd && !readMore()) return false;
        if (atEnd) return handOver();
        continue;
      }
      const unsigned char next = static_cast<unsigned char>(buffer[i + 1]);
      if (next == '\0' || next >= 0x80) return handOver();
      AppendUtf8Line(Bytes(buffer, start), Bytes(buffer, i), wide, lines);
      i += next == '\n' ? 2 : 1;
      start = i;
    } else if (c == '\0') {
      return handOver();
    } else if (c < 0x80) {
      ++i;
    } else {
      const unsigned char* p = Bytes(buffer, i);
      const int length = Utf8SequenceLength(p, buffer.size() - i);
      if (length == 0 || (length < 0 && atEnd)) return handOver();
      if (length < 0) {
        if (!readMore()) return false;
        continue;
      }
      i += size_t(length);
    }
  }
}

// The lines appended since `count` go again, and the room they took with them as far as it
// can be given back: removing leaves the strings' own buffers behind, and making the array
// smaller needs a new one.
void DropLinesAfter(size_t count, wxArrayString& lines) {
  if (count == lines.GetCount()) return;
  for (size_t i = count; i < lines.GetCount(); ++i) wxString().swap(lines[i]);
  lines.RemoveAt(count, lines.GetCount() - count);
  try {
    lines.Shrink();
  } catch (const std::bad_alloc&) {
    // The lines are gone; only the array's room for them stays reserved.
  }
}

bool AppendFileLines(int fd, wxArrayString& lines) {
  // What the file holds once the command has ended; a background process that it left
  // behind may write on, which is not its output.
  struct stat status;
  if (fstat(fd, &status) != 0) return false;
  if (status.st_size == 0) return true;
  // Below a chunk the array's own growth costs little, less than reading the file twice.
  if (status.st_size >= off_t(kChunkSize)) {
    size_t count = 0;
    if (!CountLineEnds(fd, status.st_size, count)) return false;
    lines.Alloc(lines.GetCount() + count + 1);
  }
  return AppendAllLines(fd, status.st_size, lines);
}

}  // namespace

CapturedLinesResult AppendCapturedLines(int fd, wxArrayString& lines) {
  const size_t countBefore = lines.GetCount();
  try {
    return AppendFileLines(fd, lines) ? CapturedLinesResult::kAppended
                                      : CapturedLinesResult::kUnreadable;
  } catch (const std::bad_alloc&) {
    // Part of a stream would pass for all of it; without it the run also has the memory back
    // to report the failure.
    ReleaseMemoryReserve();
    DropLinesAfter(countBefore, lines);
    return CapturedLinesResult::kOutOfMemory;
  }
}
