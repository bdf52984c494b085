/*
 * Holds an ini file as parsed lines grouped into sections, so reads look values up and writes
 * change only the lines concerned, keeping comments, blank lines and unknown text byte for byte.
 * The first section has no header and holds any text before the first "[" line. Lookups match
 * section and key names in any ASCII case and take the first match. Writers keep only the first
 * refusal message in error_ and set modified_ only when the text changes; Serialize joins each
 * line's raw text with CR LF.
 */
#include "config/ini_document.h"

#include <algorithm>
#include <charconv>
#include <utility>

#include "text/ascii_case.h"
#include "text/byte_string.h"

namespace torva::config {
namespace {

using text::EqualsNoCase;

constexpr bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

// Only one pair of quotes is removed, and only when both ends have one: a value of "a" in quotes
// reads as a, while a lone leading quote stays.
std::string_view Unquote(std::string_view v) {
  if (v.size() >= 2 && v.front() == '"' && v.back() == '"') return v.substr(1, v.size() - 2);
  return v;
}

// The value as it must stand in the file to read back as `value`.
std::string EncodeValue(std::string_view value) {
  // Quotes are added when the value starts or ends with a blank, which reading would trim, or is
  // itself wrapped in quotes, which reading would strip. E.g. " x" is stored as " x" inside quotes
  // and reads back as " x".
  const bool quote = !value.empty() && (IsBlank(value.front()) || IsBlank(value.back()) ||
                                        (value.size() >= 2 && value.front() == '"' && value.back() == '"'));
  if (!quote) return std::string(value);
  std::string r;
  r.reserve(value.size() + 2);
  r += '"';
  r += value;
  r += '"';
  return r;
}

// A stored number: one optional sign and decimal digits, within int; else nothing.
std::optional<int> ParseStoredInteger(std::string_view s) {
  // from_chars accepts no leading "+", so one is dropped here. "+-5" keeps its "+" and is refused,
  // as are "", " 5" and "5x".
  if (!s.empty() && s.front() == '+' && s.substr(1, 1) != "-") s.remove_prefix(1);
  int n = 0;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), n);
  if (s.empty() || ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
  return n;
}

// The item number of `key` when it is `prefix` followed by a plain decimal number (as
// prefix + IntToStr(n) spells it), else 0.
long long ItemNumber(std::string_view key, std::string_view prefix) {
  if (key.size() <= prefix.size() || !text::StartsWithNoCase(key, prefix)) return 0;
  const std::string_view digits = key.substr(prefix.size());
  // A leading zero is refused, so "auto01" is no item, matching how the writer spells numbers. The
  // 18-digit limit keeps the value within long long. digits is never empty, because the key is
  // longer than the prefix.
  if (digits.front() == '0' || digits.size() > 18) return 0;
  long long n = 0;
  const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), n);
  if (ec != std::errc() || end != digits.data() + digits.size() || n < 1) return 0;
  return n;
}

}  // namespace

std::string_view TrimIniBlanks(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

// The three-byte view is needed so the NUL is part of the set; the literal alone would end at it.
bool HasLineBreakOrNul(std::string_view s) { return s.find_first_of(std::string_view("\r\n\0", 3)) != s.npos; }

// Parsing never fails: every input line becomes one Line, so Serialize gives back the same lines,
// each ending in CR LF. E.g. "a\n" comes back as "a\r\n", and empty input gives one headerless,
// empty section.
IniDocument IniDocument::Parse(std::string_view bytes) {
  IniDocument doc;
  doc.sections_.push_back(Section{});
  while (!bytes.empty()) {
    const std::size_t nl = bytes.find('\n');
    std::string_view raw = bytes.substr(0, nl);
    bytes = nl == bytes.npos ? std::string_view() : bytes.substr(nl + 1);
    if (!raw.empty() && raw.back() == '\r') raw.remove_suffix(1);

    const std::string_view t = TrimIniBlanks(raw);
    if (!t.empty() && t.front() == '[') {
      const std::size_t close = t.find(']');
      Section s;
      s.name = std::string(TrimIniBlanks(t.substr(1, close == t.npos ? t.npos : close - 1)));
      s.has_header = true;
      doc.sections_.push_back(std::move(s));
      doc.sections_.back().lines.reserve(8);
      // The header's own text is rebuilt on output; keep odd headers byte for byte.
      doc.sections_.back().lines.push_back(Line{std::string(raw), {}, {}, false});
      continue;
    }
    // Lines that are blank, start with ";", lack "=" or have an empty key stay plain text. Key and
    // value are trimmed, so "a = b " gives key "a" and value "b".
    Line line{std::string(raw), {}, {}, false};
    if (!t.empty() && t.front() != ';') {
      const std::size_t eq = t.find('=');
      if (eq != t.npos) {
        const std::string_view key = TrimIniBlanks(t.substr(0, eq));
        if (!key.empty()) {
          line.key = std::string(key);
          line.value = std::string(TrimIniBlanks(t.substr(eq + 1)));
          line.is_key = true;
        }
      }
    }
    doc.sections_.back().lines.push_back(std::move(line));
  }
  return doc;
}

std::string IniDocument::Serialize() const {
  std::size_t n = 0;
  for (const Section& s : sections_)
    for (const Line& l : s.lines) n += l.raw.size() + 2;
  std::string out;
  out.reserve(n);
  for (const Section& s : sections_) {
    for (const Line& l : s.lines) {
      out += l.raw;
      out += "\r\n";
    }
  }
  return out;
}

// ---- lookups -----------------------------------------------------------------------

const IniDocument::Section* IniDocument::FindSection(std::string_view name) const {
  // The first match wins: a later section of the same name in any case is never read or written by
  // name, though DeleteKey and DeleteSection reach it.
  for (const Section& s : sections_)
    if (s.has_header && EqualsNoCase(s.name, name)) return &s;
  return nullptr;
}

IniDocument::Section* IniDocument::FindSection(std::string_view name) {
  return const_cast<Section*>(std::as_const(*this).FindSection(name));
}

const IniDocument::Line* IniDocument::FindKey(const Section& s, std::string_view key) const {
  for (const Line& l : s.lines)
    if (l.is_key && EqualsNoCase(l.key, key)) return &l;
  return nullptr;
}

std::optional<std::string> IniDocument::Find(std::string_view section, std::string_view key) const {
  const Section* s = FindSection(section);
  if (!s) return std::nullopt;
  const Line* l = FindKey(*s, key);
  if (!l) return std::nullopt;
  // Quotes are stripped on reading, so a value written through EncodeValue comes back as it was
  // given.
  return std::string(Unquote(l->value));
}

std::string IniDocument::ReadString(std::string_view section, std::string_view key, std::string_view def) const {
  auto v = Find(section, key);
  return v ? std::move(*v) : std::string(def);
}

int IniDocument::ReadInteger(std::string_view section, std::string_view key, int def) const {
  const auto v = Find(section, key);
  return v ? ParseStoredInteger(*v).value_or(def) : def;
}

bool IniDocument::ReadBool(std::string_view section, std::string_view key, bool def, BoolStyle style) const {
  const auto v = Find(section, key);
  if (!v) return def;
  // kTrueFalse matches "true" exactly, case included; anything else, "TRUE" too, reads as false,
  // not as `def`.
  if (style == BoolStyle::kTrueFalse) return *v == "true";
  const auto n = ParseStoredInteger(*v);
  // In the numeric style any non-zero integer is true, and "yes" or "" gives `def`.
  return n ? *n != 0 : def;
}

bool IniDocument::SectionExists(std::string_view section) const { return FindSection(section) != nullptr; }

bool IniDocument::KeyExists(std::string_view section, std::string_view key) const {
  const Section* s = FindSection(section);
  return s && FindKey(*s, key);
}

std::vector<std::string> IniDocument::Sections() const {
  std::vector<std::string> names;
  for (const Section& s : sections_) {
    if (!s.has_header) continue;
    // Duplicate section names, compared in any case, are listed once, in the spelling of the
    // first.
    if (std::none_of(names.begin(), names.end(), [&](const std::string& n) { return EqualsNoCase(n, s.name); }))
      names.push_back(s.name);
  }
  return names;
}

std::vector<std::string> IniDocument::Keys(std::string_view section) const {
  std::vector<std::string> keys;
  const Section* s = FindSection(section);
  if (!s) return keys;
  for (const Line& l : s->lines) {
    if (!l.is_key) continue;
    if (std::none_of(keys.begin(), keys.end(), [&](const std::string& k) { return EqualsNoCase(k, l.key); }))
      keys.push_back(l.key);
  }
  return keys;
}

std::vector<std::string> IniDocument::ReadList(std::string_view section, std::string_view count_key,
                                               std::string_view item_prefix, std::size_t max_len) const {
  std::vector<std::string> items;
  const Section* s = FindSection(section);
  if (!s) return items;
  // The count comes from the same first section; a missing, non-numeric or non-positive count
  // gives an empty list even when items exist.
  const int count = ReadInteger(section, count_key, 0);
  if (count <= 0) return items;
  // Walk the keys that exist instead of asking for 1..count: a stored count can be huge.
  std::vector<std::pair<long long, const Line*>> numbered;
  for (const Line& l : s->lines) {
    if (!l.is_key) continue;
    const long long n = ItemNumber(l.key, item_prefix);
    // Items numbered above the count are left out: count=2 with auto1..auto3 gives two items.
    if (n >= 1 && n <= count) numbered.emplace_back(n, &l);
  }
  // Stable: among duplicates of one number the first in the file wins.
  std::stable_sort(numbered.begin(), numbered.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  long long last = 0;
  for (const auto& [n, line] : numbered) {
    if (n == last) continue;
    last = n;
    // Values are unquoted, cut to max_len and dropped when empty, and missing numbers are skipped:
    // count=3 with only auto1 and auto3 gives two items.
    const std::string_view v = text::Limit(Unquote(line->value), max_len);
    if (!v.empty()) items.emplace_back(v);
  }
  return items;
}

// ---- mutations ---------------------------------------------------------------------

bool IniDocument::Refuse(std::string message) {
  if (error_.empty()) error_ = std::move(message);
  return false;
}

// These checks keep any written name from reading back differently: a section with "]" or outer
// blanks, or a key with "=", a leading ";" or "[" or outer blanks, would parse as another name or
// as no key at all.
bool IniDocument::CheckNames(std::string_view section, std::string_view key) {
  if (section.empty() || HasLineBreakOrNul(section) || section.find(']') != section.npos ||
      TrimIniBlanks(section).size() != section.size())
    return Refuse("invalid section name \"" + std::string(section) + "\"");
  if (key.empty() || HasLineBreakOrNul(key) || key.find('=') != key.npos || key.front() == ';' || key.front() == '[' ||
      TrimIniBlanks(key).size() != key.size())
    return Refuse("invalid key name \"" + std::string(key) + "\" in section [" + std::string(section) + "]");
  return true;
}

IniDocument::Section& IniDocument::SectionForWrite(std::string_view name) {
  if (Section* s = FindSection(name)) return *s;
  if (sections_.empty()) sections_.push_back(Section{});
  // Keep a blank line between the previous text and the new section.
  Section& last = sections_.back();
  if (!last.lines.empty() && !TrimIniBlanks(last.lines.back().raw).empty()) last.lines.push_back(Line{});
  Section s;
  s.name = std::string(name);
  s.has_header = true;
  s.lines.push_back(Line{"[" + s.name + "]", {}, {}, false});
  sections_.push_back(std::move(s));
  return sections_.back();
}

namespace {
// Where a new key of the section goes: after its last key, else right after the header.
std::size_t InsertPoint(const auto& lines) {
  // Index 0 is the header line, so the search stops above it; a section with no keys gets the new
  // line right after its header, at index 1.
  for (std::size_t i = lines.size(); i > 1; --i)
    if (lines[i - 1].is_key) return i;
  return lines.empty() ? 0 : 1;
}
}  // namespace

// An existing key (the first match, in any case) is rewritten in place under its stored spelling,
// and its raw line is rebuilt as "key=value", so its old spacing is lost. An equal value returns
// true without setting modified_.
bool IniDocument::WriteString(std::string_view section, std::string_view key, std::string_view value) {
  if (!CheckNames(section, key)) return false;
  if (HasLineBreakOrNul(value)) return Refuse("value of " + std::string(key) + " holds a line break or NUL byte");
  Section& s = SectionForWrite(section);
  const std::string encoded = EncodeValue(value);
  for (Line& l : s.lines) {
    if (!l.is_key || !EqualsNoCase(l.key, key)) continue;
    if (l.value == encoded) return true;
    l.value = encoded;
    l.raw = l.key + "=" + encoded;
    modified_ = true;
    return true;
  }
  // A new key keeps the caller's spelling and goes after the section's last key, before any blank
  // or comment lines that follow it.
  Line l{std::string(key) + "=" + encoded, std::string(key), encoded, true};
  s.lines.insert(s.lines.begin() + static_cast<std::ptrdiff_t>(InsertPoint(s.lines)), std::move(l));
  modified_ = true;
  return true;
}

bool IniDocument::WriteInteger(std::string_view section, std::string_view key, long long value) {
  return WriteString(section, key, text::IntToStr(value));
}

bool IniDocument::WriteBool(std::string_view section, std::string_view key, bool value, BoolStyle style) {
  if (style == BoolStyle::kTrueFalse) return WriteString(section, key, value ? "true" : "false");
  return WriteString(section, key, value ? "1" : "0");
}

void IniDocument::DeleteKey(std::string_view section, std::string_view key) {
  for (Section& s : sections_) {
    if (!s.has_header || !EqualsNoCase(s.name, section)) continue;
    const auto removed = std::erase_if(s.lines, [&](const Line& l) { return l.is_key && EqualsNoCase(l.key, key); });
    if (removed) modified_ = true;
  }
}

// Whole sections are removed with their lines; the blank line before each belongs to the section
// above and stays.
void IniDocument::DeleteSection(std::string_view section) {
  const auto removed =
      std::erase_if(sections_, [&](const Section& s) { return s.has_header && EqualsNoCase(s.name, section); });
  if (removed) modified_ = true;
}

bool IniDocument::WriteList(std::string_view section, std::string_view count_key, std::string_view item_prefix,
                            const std::vector<std::string>& items) {
  std::string first_key = std::string(item_prefix) + "1";
  // The prefix is checked as the key "prefix1"; every later item key differs from it only in its
  // digits.
  if (!CheckNames(section, count_key) || !CheckNames(section, first_key)) return false;
  for (const std::string& item : items)
    if (HasLineBreakOrNul(item))
      return Refuse("an entry of " + std::string(section) + " holds a line break or NUL byte");

  Section& s = SectionForWrite(section);
  std::vector<Line> lines;
  lines.reserve(items.size() + 1);
  // The count line comes first and gets its value after the loop, since empty items are skipped
  // and not numbered: items {"a", "", "b"} give a count of 2 with prefix1=a and prefix2=b.
  lines.push_back(Line{{}, std::string(count_key), {}, true});
  long long n = 0;
  for (const std::string& item : items) {
    if (item.empty()) continue;
    lines.push_back(Line{{}, std::string(item_prefix) + text::IntToStr(++n), EncodeValue(item), true});
  }
  lines.front().value = text::IntToStr(n);
  for (Line& l : lines) l.raw = l.key + "=" + l.value;

  // Replace the old list where it stood; an unchanged list leaves the text untouched.
  std::size_t at = s.lines.size();
  std::vector<Line> kept;
  std::vector<const Line*> old;
  kept.reserve(s.lines.size());
  for (std::size_t i = 0; i < s.lines.size(); ++i) {
    const Line& l = s.lines[i];
    // Old list lines are the count key or any prefix followed by a plain number, whatever its
    // value; all are removed, numbers above the old count included.
    if (l.is_key && (EqualsNoCase(l.key, count_key) || ItemNumber(l.key, item_prefix) > 0)) {
      // `at` ends at the position, among the kept lines, of the first old list line, so the new
      // list takes its place.
      at = std::min(at, kept.size());
      old.push_back(&l);
    } else {
      kept.push_back(l);
    }
  }
  // The comparison is by raw text and in order, so an old list in another order or with keys
  // spelled in another case counts as changed and is rewritten.
  const bool same =
      old.size() == lines.size() &&
      std::equal(lines.begin(), lines.end(), old.begin(), [](const Line& a, const Line* b) { return a.raw == b->raw; });
  if (same) return true;
  if (at == s.lines.size()) at = InsertPoint(kept);
  kept.insert(kept.begin() + static_cast<std::ptrdiff_t>(at), std::make_move_iterator(lines.begin()),
              std::make_move_iterator(lines.end()));
  s.lines = std::move(kept);
  modified_ = true;
  return true;
}

}  // namespace torva::config
