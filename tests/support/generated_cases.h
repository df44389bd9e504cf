#pragma once

/// How many of `count` generated cases a comparison runs: all of them in a plain build, a
/// tenth under the sanitizers, whose unoptimised build runs the plain references some ten
/// times slower. The plain build of the same tests runs the whole set.
constexpr int GeneratedCases(int count) {
#if defined(__SANITIZE_ADDRESS__)
  return count / 10;
#else
  return count;
#endif
}
