// libFuzzer target for ini files. The input is the text of a file, then (after a NUL byte)
// edits separated by NUL bytes: the first byte of an edit chooses what it does, its fields
// are separated by byte 1. Checks:
// - a parsed file is written back byte for byte, each line ended by CR LF;
// - every section and key the document lists can be read, numbers and flags as documented;
// - a write that is accepted reads back exactly; a refused one changes nothing and says why;
// - deleted keys and sections are gone; a written list reads back without its empty items;
// - the written text parses to a document that reads the same;
// - through a file on disk: what is read is what was written, and an update stores exactly
//   the edited text.

#include <unistd.h>

#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "config/ini_document.h"
#include "config/ini_file.h"
#include "fuzz_input.h"
#include "support/temp_dir.h"
#include "text/ascii_case.h"

using namespace torva;
using namespace torva::config;
using fuzzing::Check;
using fuzzing::Piece;

namespace {

constexpr std::size_t kMaxEdits = 64;

// What Serialize must give for a parsed text: every line (a CR before its LF dropped)
// ended by CR LF.
std::string WrittenForm(std::string_view bytes) {
  std::string out;
  while (!bytes.empty()) {
    const std::size_t nl = bytes.find('\n');
    std::string_view line = bytes.substr(0, nl);
    bytes = nl == std::string_view::npos ? std::string_view() : bytes.substr(nl + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    out.append(line);
    out.append("\r\n");
  }
  return out;
}

// Whether `key` is one of the numbered keys of a list with this item prefix.
bool NamesListItem(std::string_view key, std::string_view prefix) {
  if (key.size() <= prefix.size() || !text::StartsWithNoCase(key, prefix)) return false;
  const std::string_view digits = key.substr(prefix.size());
  if (digits.front() == '0' || digits.size() > 18) return false;
  for (char c : digits)
    if (c < '0' || c > '9') return false;
  return true;
}

// A stored number as documented: an optional sign and decimal digits, nothing else,
// within int; else nothing.
std::optional<int> StoredNumber(std::string_view v) {
  const bool negative = !v.empty() && v.front() == '-';
  if (!v.empty() && (v.front() == '+' || v.front() == '-')) v.remove_prefix(1);
  if (v.empty()) return std::nullopt;
  long long n = 0;
  for (char c : v) {
    if (c < '0' || c > '9') return std::nullopt;
    n = n * 10 + (c - '0');
    if (n > static_cast<long long>(INT_MAX) + 1) return std::nullopt;
  }
  if (negative) n = -n;
  if (n < INT_MIN || n > INT_MAX) return std::nullopt;
  return static_cast<int>(n);
}

void CheckReadable(const IniDocument& doc) {
  const auto sections = doc.Sections();
  for (std::size_t i = 0; i < sections.size(); ++i) {
    Check(doc.SectionExists(sections[i]), "a listed section exists");
    for (std::size_t j = 0; j < i; ++j) Check(!text::EqualsNoCase(sections[i], sections[j]), "sections listed once");
    const auto keys = doc.Keys(sections[i]);
    for (std::size_t k = 0; k < keys.size(); ++k) {
      for (std::size_t j = 0; j < k; ++j) Check(!text::EqualsNoCase(keys[k], keys[j]), "keys listed once");
      Check(doc.KeyExists(sections[i], keys[k]), "a listed key exists");
      const auto value = doc.Find(sections[i], keys[k]);
      Check(value.has_value() && value->find('\n') == std::string::npos, "a listed key has a one-line value");
      const int fallback = value == "7" ? 8 : 7;
      Check(doc.ReadInteger(sections[i], keys[k], fallback) == StoredNumber(*value).value_or(fallback),
            "a number reads as an optional sign and digits");
      for (bool fallback_flag : {false, true}) {
        const auto n = StoredNumber(*value);
        Check(doc.ReadBool(sections[i], keys[k], fallback_flag) == (n ? *n != 0 : fallback_flag),
              "a flag reads as a number other than 0");
      }
    }
  }
}

// Both documents give the same answers to every read.
void CheckSameReads(const IniDocument& a, const IniDocument& b) {
  Check(a.Sections() == b.Sections(), "same sections after a round trip");
  for (const std::string& section : a.Sections()) {
    Check(a.Keys(section) == b.Keys(section), "same keys after a round trip");
    for (const std::string& key : a.Keys(section))
      Check(a.Find(section, key) == b.Find(section, key), "same value after a round trip");
  }
}

// One edit on the document; true when the document accepted it.
bool ApplyEdit(IniDocument& doc, std::string_view edit) {
  const char kind = edit.empty() ? 0 : edit[0];
  const auto f = fuzzing::Split(edit.substr(edit.empty() ? 0 : 1), '\x01');
  const std::string_view section = Piece(f, 0), key = Piece(f, 1), value = Piece(f, 2);
  const std::string before = doc.Serialize();
  bool ok = true;
  switch (static_cast<unsigned char>(kind) % 7) {
    case 0:
      ok = doc.WriteString(section, key, value);
      if (ok) Check(doc.ReadString(section, key, "\x01") == value, "a written value reads back exactly");
      break;
    case 1: {
      const long long n = static_cast<long long>(fuzzing::Number(value, 8));
      ok = doc.WriteInteger(section, key, n);
      const int fallback = n == 7 ? 8 : 7;
      if (ok)
        Check(doc.ReadInteger(section, key, fallback) == (n >= INT_MIN && n <= INT_MAX ? n : fallback),
              "a written number reads back");
      break;
    }
    case 2: {
      const bool on = fuzzing::Number(value, 1) & 1;
      const BoolStyle style = fuzzing::Number(value, 1) & 2 ? BoolStyle::kTrueFalse : BoolStyle::kOneZero;
      ok = doc.WriteBool(section, key, on, style);
      if (ok) Check(doc.ReadBool(section, key, !on, style) == on, "a written flag reads back");
      break;
    }
    case 3:
      doc.DeleteKey(section, key);
      Check(!doc.KeyExists(section, key), "a deleted key is gone");
      break;
    case 4:
      doc.DeleteSection(section);
      Check(!doc.SectionExists(section), "a deleted section is gone");
      break;
    case 5: {
      // section, count key, item prefix, items...
      const std::vector<std::string> items(f.begin() + std::min<std::size_t>(3, f.size()), f.end());
      ok = doc.WriteList(section, key, value, items);
      if (ok && !NamesListItem(key, value)) {
        std::vector<std::string> kept;
        for (const auto& item : items)
          if (!item.empty()) kept.push_back(item);
        Check(doc.ReadList(section, key, value) == kept, "a written list reads back without empty items");
        Check(doc.ReadInteger(section, key, -1) == static_cast<int>(kept.size()), "a written list has its count");
      }
      break;
    }
    case 6: {
      const std::size_t max_len = fuzzing::Number(Piece(f, 3), 1);
      for (const std::string& item : doc.ReadList(section, key, value, max_len))
        Check(!item.empty() && item.size() <= max_len, "list items are cut and never empty");
      break;
    }
  }
  if (ok) {
    Check(doc.error().empty(), "an accepted edit leaves no error");
  } else {
    Check(!doc.error().empty(), "a refused edit says why");
    Check(doc.Serialize() == before, "a refused edit changes nothing");
    doc.ClearError();
  }
  return ok;
}

void CheckOnDisk(std::string_view bytes, const IniDocument& edited, const std::vector<std::string_view>& accepted) {
  static const testing::TempDir dir = [] {
    // Every write is flushed to the disk: a directory in memory keeps the runs fast.
    if (::access("/dev/shm", W_OK) == 0) ::setenv("TMPDIR", "/dev/shm", 1);
    return testing::TempDir();
  }();
  static const std::filesystem::path path = dir.path() / "fuzz.ini";
  static const std::shared_ptr<IniFile> file = IniFile::Open(path);

  // Start from a missing file, so the next read sees the new one whatever its time stamp.
  ::unlink(path.c_str());
  Check(file->Snapshot()->Sections().empty(), "a missing file reads as empty");
  std::string error;
  Check(WriteFileAtomic(path, bytes, &error), "the file is written");
  Check(file->Snapshot()->Serialize() == WrittenForm(bytes), "the file reads as written");

  const bool updated = file->Update([&](IniDocument& doc) {
    for (std::string_view edit : accepted) ApplyEdit(doc, edit);
    return true;
  });
  Check(updated, "an update of accepted edits succeeds");
  Check(file->Snapshot()->Serialize() == edited.Serialize(), "the update holds the edited text");
  std::string stored;
  Check(ReadWholeFile(path, stored, &error), "the file can be read back");
  Check(stored == (edited.modified() ? edited.Serialize() : std::string(bytes)), "the file holds the edited text");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input = fuzzing::AsText(data, size);
  const std::size_t cut = input.find('\0');
  const std::string_view bytes = input.substr(0, cut);

  IniDocument doc = IniDocument::Parse(bytes);
  Check(doc.Serialize() == WrittenForm(bytes), "a parsed file is written back unchanged");
  Check(!doc.modified(), "parsing modifies nothing");
  CheckReadable(doc);

  std::vector<std::string_view> accepted;
  if (cut != std::string_view::npos) {
    const auto edits = fuzzing::Split(input.substr(cut + 1), '\0');
    for (std::size_t i = 0; i < edits.size() && i < kMaxEdits; ++i)
      if (ApplyEdit(doc, edits[i])) accepted.push_back(edits[i]);
  }
  CheckReadable(doc);
  const IniDocument reread = IniDocument::Parse(doc.Serialize());
  CheckSameReads(doc, reread);
  Check(reread.Serialize() == doc.Serialize(), "written text is stable");

  CheckOnDisk(bytes, doc, accepted);
  return 0;
}
