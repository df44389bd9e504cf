/*
 * Times three passes over the same generated text of about 8 MB: token replacement on its bytes,
 * UTF-8 validation, and decoding a UTF-16 copy to UTF-8. Each benchmark builds its input before
 * its timed loop and reports throughput from the input size.
 */
#include <benchmark/benchmark.h>

#include <string>

#include <wx/string.h>

#include "byte_replacement.h"
#include "text_decoding.h"
#include "token_values.h"
#include "utf8_validation.h"

namespace {

// About 8 MB of lines with a reference every ~77 bytes to one of 1000 names, every tenth of
// which refers to another; a few characters beyond ASCII in every line.
std::string Text() {
  std::string text;
  for (int i = 0; text.size() < 8000000; ++i) {
    text += "line " + std::to_string(i) + " with Gr\xC3\xBC\xC3\x9F" + "e and 50% of the %T" +
            std::to_string(i * 7 % 1000) + "% reference in it, and more\n";
  }
  return text;
}

void FillTokens(TokenValues& tokens) {
  for (int i = 0; i < 1000; ++i) {
    const wxString name = wxString::Format("T%d", i);
    // "%%" in the format is a literal '%', so every tenth name refers to the next one (T0 becomes
    // "<%T1%>"), and replacing it needs a second pass.
    tokens.Set(
        name, i % 10 == 0 ? wxString::Format("<%%T%d%%>", i + 1) : wxString::Format("value %d", i));
  }
}

void BM_ReplaceTokenBytes(benchmark::State& state) {
  TokenValues builtins;
  TokenValues tokens;
  builtins.Set("FILE_NAME", "page.txt");
  FillTokens(tokens);
  const ReplacementTables tables = {builtins, tokens, 10};
  const std::string text = Text();
  for (auto _ : state) {
    ReplacedText result;
    benchmark::DoNotOptimize(
        ReplaceTokenBytes(tables, text, 0, ReplacementBound(text.size()), result));
    benchmark::DoNotOptimize(result.bytes.get());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK(BM_ReplaceTokenBytes)->Unit(benchmark::kMillisecond);

void BM_IsValidUtf8(benchmark::State& state) {
  const std::string text = Text();
  for (auto _ : state) benchmark::DoNotOptimize(IsValidUtf8(text.data(), text.size()));
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK(BM_IsValidUtf8)->Unit(benchmark::kMillisecond);

// A UTF-16 file converted to UTF-8 once.
void BM_DecodeUtf16(benchmark::State& state) {
  const std::string utf8 = Text();
  const wxString wide = wxString::FromUTF8(utf8.data(), utf8.size());
  // A little-endian byte-order mark, then each character as its low byte and then its high byte;
  // every character of Text() fits in one 16-bit unit.
  std::string utf16 = "\xFF\xFE";
  for (wxString::const_iterator it = wide.begin(); it != wide.end(); ++it) {
    const wxUint32 value = (*it).GetValue();
    utf16 += char(value & 0xFF);
    utf16 += char(value >> 8);
  }
  for (auto _ : state) {
    // Each iteration decodes a fresh copy of the UTF-16 bytes, and that copy is counted in the
    // time.
    std::string bytes = utf16;
    benchmark::DoNotOptimize(DecodeTextToUtf8(bytes));
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(utf16.size()));
}
BENCHMARK(BM_DecodeUtf16)->Unit(benchmark::kMillisecond);

}  // namespace
