/*
 * Implements the out-of-line parts of script values. A string block is one malloc holding a header
 * and the characters, and starts with one reference. Every length a string could reach is checked
 * against kMaxStringLength before memory is taken. Append, DropFront and ResizeUnshared change a
 * block in place only when this value is its sole holder (refs == 1); otherwise they build a new
 * block and release the old one, so other holders never see the change.
 */
#include "til/value.h"

#include <charconv>
#include <cstdlib>
#include <cstring>
#include <new>

#include "text/byte_string.h"

namespace torva::til {

namespace {

void CheckLength(std::size_t n) {
  if (n > kMaxStringLength) throw ScriptException{"String too long"};
}

StringBlock* NewBlock(std::size_t capacity) {
  // Header and characters share one allocation; chars() points just past the header.
  void* p = std::malloc(sizeof(StringBlock) + capacity);
  if (!p) throw std::bad_alloc();
  auto* b = static_cast<StringBlock*>(p);
  b->refs = 1;
  b->size = 0;
  b->capacity = static_cast<std::uint32_t>(capacity);
  return b;
}

}  // namespace

void Value::Free(StringBlock* b) noexcept { std::free(b); }

Value Value::Text(std::string_view s) {
  Value r = EmptyText();
  // The empty text keeps a null block, so "" costs no allocation.
  if (s.empty()) return r;
  CheckLength(s.size());
  r.block_ = NewBlock(s.size());
  std::memcpy(r.block_->chars(), s.data(), s.size());
  r.block_->size = static_cast<std::uint32_t>(s.size());
  return r;
}

std::int32_t TextToInt(std::string_view text) {
  std::string_view t = text;
  while (!t.empty() && (t.front() == ' ' || t.front() == '\t')) t.remove_prefix(1);
  while (!t.empty() && (t.back() == ' ' || t.back() == '\t')) t.remove_suffix(1);
  // Blanks and tabs around the number are ignored, and a leading '+' is dropped because from_chars
  // does not take it: " +42 " gives 42.
  if (!t.empty() && t.front() == '+') t.remove_prefix(1);
  std::int32_t v = 0;
  const auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
  // The whole trimmed text must be parsed: "12ab" stops early, "" has no digits and a number
  // beyond 32 bits sets an error code, and all three raise. The message quotes the text untrimmed.
  if (t.empty() || ec != std::errc() || end != t.data() + t.size())
    throw ScriptException{text::Cat({"'", text, "' is not a valid integer value"})};
  return v;
}

std::int32_t Value::SlowToInt() const {
  switch (tag_) {
    case Tag::kInt: return int_;
    case Tag::kText: return TextToInt(text_view());
    case Tag::kNull:
    case Tag::kUnbound: break;
  }
  // Null and the unbound mark both convert to 0.
  return 0;
}

std::string Value::ToText() const {
  std::string s;
  AppendTextTo(s);
  return s;
}

void Value::AppendTextTo(std::string& out) const {
  switch (tag_) {
    case Tag::kInt: {
      // 16 bytes hold the longest int32, "-2147483648", which is 11 characters.
      char buf[16];
      const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, int_);
      out.append(buf, end);
      break;
    }
    case Tag::kText: out.append(text_view()); break;
    case Tag::kNull:
    case Tag::kUnbound: break;
  }
}

Value Value::AsTextValue() const& {
  // Text is shared, not copied: only its reference count rises.
  if (tag_ == Tag::kText) return *this;
  if (tag_ != Tag::kInt) return EmptyText();
  char buf[16];
  const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, int_);
  return Text(std::string_view(buf, static_cast<std::size_t>(end - buf)));
}

Value Value::AsTextValue() && {
  // An rvalue text hands over its block without touching the count.
  if (tag_ == Tag::kText) return std::move(*this);
  return static_cast<const Value&>(*this).AsTextValue();
}

void Value::Append(std::string_view more) {
  if (more.empty()) return;
  const std::size_t old = block_ ? block_->size : 0;
  const std::size_t need = old + more.size();
  CheckLength(need);
  // In place only when the block is unshared and its capacity already fits the result.
  if (block_ && block_->refs == 1 && block_->capacity >= need) {
    std::memcpy(block_->chars() + old, more.data(), more.size());
    block_->size = static_cast<std::uint32_t>(need);
    return;
  }
  // Grows geometrically, so a loop appending to one variable stays linear.
  std::size_t cap = need < 32 ? 32 : need;
  // Example: an unshared 100-byte string of capacity 100 appending 10 bytes gets a block of 200; a
  // shared one gets exactly what it needs, at least 32. Doubling is capped at kMaxStringLength.
  if (block_ && block_->refs == 1) cap = std::max(cap, std::min<std::size_t>(old * 2, kMaxStringLength));
  StringBlock* b = NewBlock(cap);
  // The old characters are copied before Release, because Release may free the old block.
  if (old) std::memcpy(b->chars(), block_->chars(), old);
  std::memcpy(b->chars() + old, more.data(), more.size());
  b->size = static_cast<std::uint32_t>(need);
  Release();
  block_ = b;
}

void Value::DropFront(std::size_t n) {
  if (!block_ || n == 0) return;
  // Dropping all characters or more leaves the empty text with a null block.
  if (n >= block_->size) {
    Release();
    return;
  }
  const std::size_t rest = block_->size - n;
  if (block_->refs == 1) {
    // memmove, because the source and destination ranges overlap.
    std::memmove(block_->chars(), block_->chars() + n, rest);
    block_->size = static_cast<std::uint32_t>(rest);
    return;
  }
  StringBlock* b = NewBlock(rest);
  std::memcpy(b->chars(), block_->chars() + n, rest);
  b->size = static_cast<std::uint32_t>(rest);
  Release();
  block_ = b;
}

char* Value::ResizeUnshared(std::size_t size) {
  CheckLength(size);
  // Whatever the value held before, it is text from here on; a size of 0 gives the empty text and
  // a null pointer.
  tag_ = Tag::kText;
  if (size == 0) {
    Release();
    return nullptr;
  }
  if (!(block_ && block_->refs == 1 && block_->capacity >= size)) {
    // The old characters are not carried over: the caller writes all `size` characters.
    StringBlock* b = NewBlock(size);
    Release();
    block_ = b;
  }
  block_->size = static_cast<std::uint32_t>(size);
  return block_->chars();
}

}  // namespace torva::til
