#pragma once
// The values of a running script: a 32-bit integer, a byte string or nothing (null, the
// value of a function that never set its result). Strings are shared and immutable while
// shared: copying a value copies a pointer, and only a string nobody else holds is changed
// in place (appending to a variable, cutting a word off it).

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

namespace torva::til {

// Longest string a script may build; longer results raise a script exception instead of
// exhausting memory.
inline constexpr std::size_t kMaxStringLength = std::size_t{1} << 24;

// An error inside a script that abandons the statement it happened in (division by zero,
// text that is not a number, ...); the run goes on with the next statement.
struct ScriptException {
  std::string message;
};

// An error that ends the run (too deep recursion, ...).
struct FatalScriptException {
  std::string message;
};

// The bytes of a shared string, followed in memory by its characters.
struct StringBlock {
  std::uint32_t refs;
  std::uint32_t size;
  std::uint32_t capacity;
  char* chars() { return reinterpret_cast<char*>(this + 1); }
  const char* chars() const { return reinterpret_cast<const char*>(this + 1); }
};

class Value {
 public:
  enum class Tag : std::uint8_t {
    kNull,
    kInt,
    kText,
    kUnbound,  // the cell of a name with no live variable (never held by a script value)
  };

  Value() noexcept = default;
  static Value Int(std::int32_t v) noexcept {
    Value r;
    r.tag_ = Tag::kInt;
    r.int_ = v;
    return r;
  }
  static Value Text(std::string_view s);
  static Value EmptyText() noexcept {
    Value r;
    r.tag_ = Tag::kText;
    return r;
  }
  static Value UnboundMark() noexcept {
    Value r;
    r.tag_ = Tag::kUnbound;
    return r;
  }

  Value(const Value& o) noexcept : tag_(o.tag_), int_(o.int_), block_(o.block_) {
    if (block_) ++block_->refs;
  }
  Value(Value&& o) noexcept : tag_(o.tag_), int_(o.int_), block_(o.block_) { o.block_ = nullptr; }
  Value& operator=(const Value& o) noexcept {
    if (o.block_) ++o.block_->refs;
    Release();
    tag_ = o.tag_;
    int_ = o.int_;
    block_ = o.block_;
    return *this;
  }
  Value& operator=(Value&& o) noexcept {
    if (this != &o) {
      Release();
      tag_ = o.tag_;
      int_ = o.int_;
      block_ = o.block_;
      o.block_ = nullptr;
    }
    return *this;
  }
  ~Value() { Release(); }

  Tag tag() const { return tag_; }
  bool IsInt() const { return tag_ == Tag::kInt; }
  bool IsText() const { return tag_ == Tag::kText; }
  bool IsNull() const { return tag_ == Tag::kNull; }
  bool IsUnbound() const { return tag_ == Tag::kUnbound; }

  // The integer of an integer value (callers check IsInt).
  std::int32_t int_value() const { return int_; }
  // The characters of a text value (callers check IsText).
  std::string_view text_view() const {
    return block_ ? std::string_view(block_->chars(), block_->size) : std::string_view();
  }

  // Overwrites an integer value's integer (callers check IsInt).
  void set_int_value(std::int32_t v) { int_ = v; }
  // Makes this value the integer `v`.
  void SetInt(std::int32_t v) noexcept {
    Release();
    tag_ = Tag::kInt;
    int_ = v;
  }

  // Conversions by the script's rules: null is 0 or the empty text, integers are decimal
  // text, and text converts to an integer only when it is one (else ScriptException).
  std::int32_t ToInt() const { return tag_ == Tag::kInt ? int_ : SlowToInt(); }
  std::string ToText() const;
  void AppendTextTo(std::string& out) const;
  // This value as text (integers and null become text; text stays shared).
  Value AsTextValue() const&;
  Value AsTextValue() &&;

  // Appends to this text value, in place when the string is not shared (the value must be
  // text). Raises ScriptException beyond kMaxStringLength.
  void Append(std::string_view more);
  // Removes the first `n` characters of this text value.
  void DropFront(std::size_t n);
  // A text string of `size` characters that only this value holds, for writing into.
  char* ResizeUnshared(std::size_t size);

 private:
  std::int32_t SlowToInt() const;
  void Release() noexcept {
    if (block_ && --block_->refs == 0) Free(block_);
    block_ = nullptr;
  }
  static void Free(StringBlock* b) noexcept;

  Tag tag_ = Tag::kNull;
  std::int32_t int_ = 0;
  StringBlock* block_ = nullptr;  // text only; nullptr for the empty text
};

// The integer of a whole decimal text with an optional sign and surrounding blanks, or
// ScriptException naming the text.
std::int32_t TextToInt(std::string_view text);

}  // namespace torva::til
