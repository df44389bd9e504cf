#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "token_values.h"

/// What a replacement reads: the built-in tokens (looked up first), the tokens, and the depth
/// limit of the expansion.
struct ReplacementTables {
  const TokenValues& builtins;
  const TokenValues& tokens;
  unsigned recursion;
};

/// How a replacement ended.
enum class ReplacementResult {
  kReplaced,  ///< the result is complete
  kTooLarge,  ///< the result would be longer than the bound; nothing was made
  kNoMemory,  ///< the result fits the bound, but its memory could not be had
};

/// The result of a replacement: its bytes, or none when the text comes back unchanged.
struct ReplacedText {
  std::unique_ptr<char[]> bytes;
  size_t size = 0;
  /// False when a value holding a character without UTF-8 form went into the result, whose
  /// bytes may then not all be UTF-8 (IsValidUtf8 tells).
  bool encodable = true;
};

/// The largest result a rewrite of a text of `inputSize` bytes may produce: 1 GiB, or eight
/// times the input when that is more.
std::uint64_t ReplacementBound(size_t inputSize);

/// Replaces the token references of a UTF-8 text exactly as ReplaceTokens does for the wide
/// text, starting at `depth`: the leftmost '%', a name of bytes other than '%' and blank, and
/// '%' make a reference; a known name gives its value expanded one level deeper; an unknown
/// one stays as written and its closing '%' may open the next reference. The result's length
/// is worked out before anything is copied, so the buffer is allocated once, and a result
/// longer than `bound` bytes is refused before any of it is made.
ReplacementResult ReplaceTokenBytes(const ReplacementTables& tables, std::string_view text,
                                    unsigned depth, std::uint64_t bound, ReplacedText& result);
