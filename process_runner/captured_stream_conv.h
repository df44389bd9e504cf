#pragma once

#include <wx/convauto.h>
#include <wx/strconv.h>

/// The converter a captured stream is read with: wxConvAuto, as wxExecute's capture reads it,
/// except that UTF-32 fails to convert where it gives a value beyond U+10FFFF, as text that
/// is not valid UTF-16 fails: the library's UTF-32 decoder passes on every 32-bit unit, and
/// the library then asserts when it writes one beyond 0x7FFFFFFF out.
class CapturedStreamConv : public wxMBConv {
 public:
  /// As wxConvAuto; wxCONV_FAILED also when the stream's byte-order mark says UTF-32 and a
  /// character converted into `dst` lies beyond U+10FFFF. A length query (no `dst`) is answered by
  /// wxConvAuto alone, so that it leaves the state it keeps about a byte-order mark as the library
  /// leaves it.
  size_t ToWChar(wchar_t* dst, size_t dstLen, const char* src,
                 size_t srcLen = wxNO_LEN) const override;
  /// As wxConvAuto.
  size_t FromWChar(char* dst, size_t dstLen, const wchar_t* src,
                   size_t srcLen = wxNO_LEN) const override;
  size_t GetMaxCharLen() const override { return decoder.GetMaxCharLen(); }
  size_t GetMBNulLen() const override { return decoder.GetMBNulLen(); }
  bool IsUTF8() const override { return decoder.IsUTF8(); }
  /// A new converter that has read nothing yet.
  wxMBConv* Clone() const override { return new CapturedStreamConv; }

 private:
  wxConvAuto decoder;
};
