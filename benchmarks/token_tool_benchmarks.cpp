#include <benchmark/benchmark.h>

#include <string>

#include <wx/string.h>

#include "conditional_blocks.h"
#include "vorlandt.h"

namespace {

TokenMap ConditionTokens() {
  TokenMap tokens;
  tokens["ON"] = "1";
  tokens["OFF"] = "false";
  return tokens;
}

// Resolves a fresh copy of the UTF-8 text in each iteration.
void ResolveCopies(benchmark::State& state, const std::string& source) {
  const TokenMap tokens = ConditionTokens();
  for (auto _ : state) {
    std::string text = source;
    const bool resolved = ProcessConditionalBlocks(text, tokens);
    benchmark::DoNotOptimize(resolved);
    benchmark::DoNotOptimize(text);
  }
}

// 100,000 small blocks, true and false, with and without %ELSE%, in about 2.5 MB.
std::string SmallBlocks() {
  std::string text;
  for (int i = 0; i < 25000; ++i) {
    text += "%IF%%ON%\nyes\n%ENDIF%\n";
    text += "%IF%%OFF%\nno\n%ELSE%\nyes\n%ENDIF%\n";
    text += "a %IF%%OFF%x%ENDIF% b\n";
    text += "%IF%%not(OFF)%\nz\n%ENDIF%\n";
  }
  return text;
}

// Blocks nested `depth` deep around one line.
std::string NestedBlocks(int depth) {
  std::string text;
  for (int i = 0; i < depth; ++i) text += "%IF%%ON%\n";
  text += "core\n";
  for (int i = 0; i < depth; ++i) text += "%ENDIF%\n";
  return text;
}

void BM_SmallBlocks(benchmark::State& state) {
  const std::string source = SmallBlocks();
  ResolveCopies(state, source);
  state.counters["blocks"] = 100000;
  state.counters["Mchars"] = double(source.length()) / 1e6;
}
BENCHMARK(BM_SmallBlocks)->Unit(benchmark::kMillisecond);

// One-line blocks nested `depth` deep, true and false by turns, on a single line.
std::string NestedOneLineBlocks(int depth) {
  std::string text;
  for (int i = 0; i < depth; ++i) text += i % 2 == 0 ? "%IF%%ON%a" : "%IF%%OFF%b%ELSE%c";
  text += "core";
  for (int i = 0; i < depth; ++i) text += "%ENDIF%";
  return text + "\nnext\n";
}

void BM_NestedBlocks(benchmark::State& state) {
  const std::string source = state.range(1) == 0 ? NestedBlocks(int(state.range(0)))
                                                 : NestedOneLineBlocks(int(state.range(0)));
  ResolveCopies(state, source);
}
// Second argument: 0 for one block per line, 1 for all blocks on one line.
BENCHMARK(BM_NestedBlocks)
    ->Args({1000, 0})
    ->Args({100000, 0})
    ->Args({1000, 1})
    ->Args({100000, 1})
    ->Unit(benchmark::kMillisecond);

// n blocks opened one inside the other, whose ends share their '%' with an %ELSE% or with a
// further %ENDIF% ("%ENDIF%ELSE%" or "%ENDIF%ENDIF%"): every cut takes the '%' that an inner
// block ends with, so the next block ends n lines further on.
std::string SharedPercentBlocks(int n, const char* middle) {
  std::string text;
  for (int i = 0; i < n; ++i) text += "%IF%%ON%\n";
  text += "y\n";
  for (int i = 0; i < n; ++i) text += middle;
  for (int i = 0; i < n; ++i) text += "%ENDIF%\n";
  return text;
}

void BM_SharedPercentBlocks(benchmark::State& state) {
  const char* middle = state.range(1) == 0 ? "%ENDIF%ELSE%\nz\n" : "%ENDIF%ENDIF%\n";
  const std::string source = SharedPercentBlocks(int(state.range(0)), middle);
  ResolveCopies(state, source);
  state.counters["KB"] = double(source.size()) / 1e3;
}
// Second argument: 0 for "%ENDIF%ELSE%\nz\n" between the openings and the ends, 1 for
// "%ENDIF%ENDIF%\n".
BENCHMARK(BM_SharedPercentBlocks)
    ->Args({2000, 0})
    ->Args({16000, 0})
    ->Args({2000, 1})
    ->Args({16000, 1})
    ->Unit(benchmark::kMillisecond);

// 1,000,000 blocks of four kinds, with non-ASCII text and CR LF line ends, in about 27 MB.
void BM_MillionBlocksUtf8(benchmark::State& state) {
  std::string source;
  for (int i = 0; i < 250000; ++i) {
    source += "%IF%%ON%\nja \xc3\xa4\n%ENDIF%\n";
    source += "%IF%%OFF%\nnein\n%ELSE%\n\xe2\x82\xac 1\n%ENDIF%\n";
    source += "a %IF%%OFF%x%ENDIF% b\r\n";
    source += "%IF%%not(OFF)%\r\nz\r\n%ENDIF%\r\n";
  }
  ResolveCopies(state, source);
  state.counters["MB"] = double(source.size()) / 1e6;
}
BENCHMARK(BM_MillionBlocksUtf8)->Unit(benchmark::kMillisecond);

// A text without blocks: the common case, which must cost next to nothing.
void BM_NoBlocks(benchmark::State& state) {
  std::string source;
  for (int i = 0; i < 50000; ++i) source += "a line of text with 50% of a %TOKEN% in it\n";
  const TokenMap tokens = ConditionTokens();
  for (auto _ : state) {
    std::string text = source;
    benchmark::DoNotOptimize(ProcessConditionalBlocks(text, tokens));
  }
}
BENCHMARK(BM_NoBlocks)->Unit(benchmark::kMillisecond);

// About 2 MB of text with 150,000 references, a third of them unknown.
void BM_ReplaceTokens(benchmark::State& state) {
  Vorlandt vorlandt;
  vorlandt.SetToken("NAME", "a value of some length");
  vorlandt.SetToken("NESTED", "<%NAME%>");
  wxString source;
  for (int i = 0; i < 50000; ++i) source += "line %NAME% and %NESTED% but %UNKNOWN% 100% done\n";
  for (auto _ : state) benchmark::DoNotOptimize(vorlandt.ReplaceTokens(source, 0));
  state.counters["Mchars"] = double(source.length()) / 1e6;
}
BENCHMARK(BM_ReplaceTokens)->Unit(benchmark::kMillisecond);

}  // namespace
