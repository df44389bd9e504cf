#include "byte_replacement.h"

#include <cstring>
#include <new>
#include <unordered_map>
#include <vector>

#include "memory_guard.h"

// Every reference to one token at one depth expands to the same bytes while the tables stay
// as they are, so a value is scanned once and the length of its expansion worked out once
// per depth. One walk over the text lists its references and adds up the length of the
// result, which is held against the bound before anything is allocated for it; the pieces
// are then copied into a buffer of exactly that size. Copying an expansion walks its value's
// pieces again, so no expansion is kept.

namespace {

const std::uint64_t kFixedBound = std::uint64_t(1) << 30;
const std::uint64_t kInputFactor = 8;
const std::uint64_t kUnknownLength = ~std::uint64_t(0);
// Room for the list of references: one every 16 bytes is denser than any real text, and room
// that is never written costs address space only, while a list that outgrows its room is
// copied whole.
const size_t kBytesPerReference = 16;

/// A token reference: where its opening and its closing '%' stand.
struct Reference {
  size_t open;
  size_t close;
};

// The leftmost '%' + one or more bytes other than '%' and blank + '%' at or after `start`.
// A candidate with a blank behind it is dropped, and the next '%' becomes the candidate.
bool FindReference(std::string_view text, size_t start, Reference& found) {
  const char* data = text.data();
  const size_t size = text.size();
  if (start >= size) return false;
  const char* candidate = static_cast<const char*>(std::memchr(data + start, '%', size - start));
  while (candidate != nullptr) {
    const char* afterCandidate = candidate + 1;
    const size_t left = size_t(data + size - afterCandidate);
    const char* next = static_cast<const char*>(std::memchr(afterCandidate, '%', left));
    if (next == nullptr) return false;
    const size_t nameSize = size_t(next - afterCandidate);
    if (nameSize > 0 && std::memchr(afterCandidate, ' ', nameSize) == nullptr) {
      found.open = size_t(candidate - data);
      found.close = size_t(next - data);
      return true;
    }
    candidate = next;
  }
  return false;
}

std::uint64_t AddSaturated(std::uint64_t sum, std::uint64_t more, std::uint64_t cap) {
  return more >= cap || sum >= cap - more ? cap : sum + more;
}

struct ScannedValue;

/// A run of a value that is copied as it stands, or a reference to a token.
struct Piece {
  size_t begin;
  size_t size;
  const TokenValue* token;  // null for a run of bytes
  ScannedValue* scanned;    // the token's scan, once it was needed
};

/// A token's value cut into its pieces, with the length of its expansion at each depth once
/// known.
struct ScannedValue {
  const TokenValue* token;
  std::vector<Piece> pieces;
  bool plain;  // no reference: the value expands to itself at every depth
  std::vector<std::uint64_t> lengths;
};

/// A reference of the text: where it opens, and the token it names.
struct TextReference {
  size_t open;
  ScannedValue* scanned;
};

class Expansion {
 public:
  Expansion(const ReplacementTables& replacementTables, std::uint64_t lengthCap)
      : tables(replacementTables), cap(lengthCap) {}

  const TokenValue* Lookup(std::string_view name) const {
    const TokenValue* found = tables.builtins.Find(name);
    return found != nullptr ? found : tables.tokens.Find(name);
  }

  // The scan of the token's value, made on first use.
  ScannedValue& Scan(const TokenValue* token) {
    auto found = scannedValues.find(token);
    if (found != scannedValues.end()) return found->second;
    ScannedValue& scanned = scannedValues[token];
    scanned.token = token;
    const std::string_view value(token->value);
    size_t copied = 0;
    size_t from = 0;
    Reference reference;
    while (FindReference(value, from, reference)) {
      const TokenValue* named =
          Lookup(value.substr(reference.open + 1, reference.close - reference.open - 1));
      if (named == nullptr) {
        // Stays as written, part of the run; its closing '%' may open the next reference.
        from = reference.close;
        continue;
      }
      if (reference.open > copied) {
        scanned.pieces.push_back({copied, reference.open - copied, nullptr, nullptr});
      }
      scanned.pieces.push_back({0, 0, named, nullptr});
      copied = from = reference.close + 1;
    }
    if (copied < value.size()) {
      scanned.pieces.push_back({copied, value.size() - copied, nullptr, nullptr});
    }
    scanned.plain = copied == 0;
    if (!scanned.plain) scanned.lengths.assign(tables.recursion, kUnknownLength);
    return scanned;
  }

  // The length of the value expanded at `depth`, at most `cap`.
  std::uint64_t Length(ScannedValue& scanned, unsigned depth) {
    if (scanned.plain || depth >= tables.recursion) return scanned.token->value.size();
    std::uint64_t& known = scanned.lengths[depth];
    if (known != kUnknownLength) return known;
    std::uint64_t sum = 0;
    for (Piece& piece : scanned.pieces) {
      sum = AddSaturated(sum, piece.token ? Length(ScanOf(piece), depth + 1) : piece.size, cap);
    }
    known = sum;
    return sum;
  }

  // Copies the value expanded at `depth` to `out`, which has room for its Length.
  char* Copy(ScannedValue& scanned, unsigned depth, char* out) {
    const TokenValue* token = scanned.token;
    if (!token->encodable) encodable = false;
    if (scanned.plain || depth >= tables.recursion) {
      return CopyBytes(token->value.data(), token->value.size(), out);
    }
    for (Piece& piece : scanned.pieces) {
      if (piece.token == nullptr) {
        out = CopyBytes(token->value.data() + piece.begin, piece.size, out);
      } else if (Length(ScanOf(piece), depth + 1) != 0) {
        // An empty expansion is passed over unwalked, however many pieces it has.
        out = Copy(ScanOf(piece), depth + 1, out);
      }
    }
    return out;
  }

  bool Encodable() const { return encodable; }

  static char* CopyBytes(const char* bytes, size_t size, char* out) {
    std::memcpy(out, bytes, size);
    return out + size;
  }

 private:
  // A referenced value is scanned only when an expansion reaches it, so a long chain of
  // values costs no deeper recursion than the depth limit.
  ScannedValue& ScanOf(Piece& piece) {
    if (piece.scanned == nullptr) piece.scanned = &Scan(piece.token);
    return *piece.scanned;
  }

  const ReplacementTables& tables;
  const std::uint64_t cap;
  bool encodable = true;
  // Node-based: a scan stays where it is while others are added.
  std::unordered_map<const TokenValue*, ScannedValue> scannedValues;
};

// The references of the text that name a token, each with its scan, and the length of the
// result (at most `cap`). Unknown names stay in the text as written.
std::uint64_t FindTextReferences(Expansion& expansion, std::string_view text, unsigned depth,
                                 std::uint64_t cap, std::vector<TextReference>& references) {
  std::uint64_t removed = 0;
  std::uint64_t inserted = 0;
  size_t from = 0;
  Reference reference;
  while (FindReference(text, from, reference)) {
    const size_t nameSize = reference.close - reference.open - 1;
    const TokenValue* named = expansion.Lookup(text.substr(reference.open + 1, nameSize));
    if (named == nullptr) {
      from = reference.close;
      continue;
    }
    ScannedValue& scanned = expansion.Scan(named);
    removed += nameSize + 2;
    inserted = AddSaturated(inserted, expansion.Length(scanned, depth + 1), cap);
    references.push_back({reference.open, &scanned});
    from = reference.close + 1;
  }
  return AddSaturated(text.size() - removed, inserted, cap);
}

}  // namespace

std::uint64_t ReplacementBound(size_t inputSize) {
  const std::uint64_t scaled = std::uint64_t(inputSize) * kInputFactor;
  return scaled > kFixedBound ? scaled : kFixedBound;
}

ReplacementResult ReplaceTokenBytes(const ReplacementTables& tables, std::string_view text,
                                    unsigned depth, std::uint64_t bound, ReplacedText& result) {
  result = ReplacedText();
  Reference first;
  if (depth >= tables.recursion || !FindReference(text, 0, first)) {
    return ReplacementResult::kReplaced;
  }
  const std::uint64_t cap = bound + 1;
  Expansion expansion(tables, cap);
  std::vector<TextReference> references;
  std::uint64_t total = 0;
  // The scans and the list of references grow through the standard containers, which
  // report a failed allocation only by throwing; it ends here as a result.
  try {
    references.reserve(text.size() / kBytesPerReference);
    AdviseLargePages(references.data(), references.capacity() * sizeof(TextReference));
    total = FindTextReferences(expansion, text, depth, cap, references);
  } catch (const std::bad_alloc&) {
    return ReplacementResult::kNoMemory;
  }
  if (references.empty()) return ReplacementResult::kReplaced;
  if (total > bound) return ReplacementResult::kTooLarge;

  std::unique_ptr<char[]> bytes(new (std::nothrow) char[size_t(total) + 1]);
  if (!bytes) return ReplacementResult::kNoMemory;
  AdviseLargePages(bytes.get(), size_t(total));
  char* out = bytes.get();
  size_t copied = 0;
  for (const TextReference& reference : references) {
    out = Expansion::CopyBytes(text.data() + copied, reference.open - copied, out);
    out = expansion.Copy(*reference.scanned, depth + 1, out);
    copied = reference.open + reference.scanned->token->name.size() + 2;
  }
  out = Expansion::CopyBytes(text.data() + copied, text.size() - copied, out);
  result.bytes = std::move(bytes);
  result.size = size_t(out - result.bytes.get());
  result.encodable = expansion.Encodable();
  return ReplacementResult::kReplaced;
}
