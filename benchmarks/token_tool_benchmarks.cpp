#include <benchmark/benchmark.h>

#include <wx/init.h>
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

// 100,000 small blocks, true and false, with and without %ELSE%, in about 2.5 MB.
wxString SmallBlocks() {
  wxString text;
  for (int i = 0; i < 25000; ++i) {
    text += "%IF%%ON%\nyes\n%ENDIF%\n";
    text += "%IF%%OFF%\nno\n%ELSE%\nyes\n%ENDIF%\n";
    text += "a %IF%%OFF%x%ENDIF% b\n";
    text += "%IF%%not(OFF)%\nz\n%ENDIF%\n";
  }
  return text;
}

// Blocks nested `depth` deep around one line.
wxString NestedBlocks(int depth) {
  wxString text;
  for (int i = 0; i < depth; ++i) text += "%IF%%ON%\n";
  text += "core\n";
  for (int i = 0; i < depth; ++i) text += "%ENDIF%\n";
  return text;
}

void BM_SmallBlocks(benchmark::State& state) {
  const wxString source = SmallBlocks();
  const TokenMap tokens = ConditionTokens();
  for (auto _ : state) {
    wxString text = source;
    const bool resolved = ProcessConditionalBlocks(text, tokens);
    benchmark::DoNotOptimize(resolved);
    benchmark::DoNotOptimize(text);
  }
  state.counters["blocks"] = 100000;
  state.counters["Mchars"] = double(source.length()) / 1e6;
}
BENCHMARK(BM_SmallBlocks)->Unit(benchmark::kMillisecond);

// One-line blocks nested `depth` deep, true and false by turns, on a single line.
wxString NestedOneLineBlocks(int depth) {
  wxString text;
  for (int i = 0; i < depth; ++i) text += i % 2 == 0 ? "%IF%%ON%a" : "%IF%%OFF%b%ELSE%c";
  text += "core";
  for (int i = 0; i < depth; ++i) text += "%ENDIF%";
  return text + "\nnext\n";
}

void BM_NestedBlocks(benchmark::State& state) {
  const wxString source = state.range(1) == 0 ? NestedBlocks(int(state.range(0)))
                                              : NestedOneLineBlocks(int(state.range(0)));
  const TokenMap tokens = ConditionTokens();
  for (auto _ : state) {
    wxString text = source;
    const bool resolved = ProcessConditionalBlocks(text, tokens);
    benchmark::DoNotOptimize(resolved);
    benchmark::DoNotOptimize(text);
  }
}
// Second argument: 0 for one block per line, 1 for all blocks on one line.
BENCHMARK(BM_NestedBlocks)
    ->Args({1000, 0})
    ->Args({100000, 0})
    ->Args({1000, 1})
    ->Args({100000, 1})
    ->Unit(benchmark::kMillisecond);

// A text without blocks: the common case, which must cost next to nothing.
void BM_NoBlocks(benchmark::State& state) {
  wxString source;
  for (int i = 0; i < 50000; ++i) source += "a line of text with 50% of a %TOKEN% in it\n";
  const TokenMap tokens = ConditionTokens();
  for (auto _ : state) {
    wxString text = source;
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

int main(int argc, char** argv) {
  wxInitializer initializer;
  if (!initializer.IsOk()) return 1;
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
