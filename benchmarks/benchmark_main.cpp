#include <benchmark/benchmark.h>

#include <wx/init.h>

// The benchmarks call into wxWidgets, which must be set up for the whole run, as the
// programs' own main does.
int main(int argc, char** argv) {
  wxInitializer initializer;
  if (!initializer.IsOk()) return 1;
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
