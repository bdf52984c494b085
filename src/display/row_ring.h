#pragma once
// Bounded row storage: a ring of strings. Dropping the oldest row is constant time and
// keeps the slot's buffer, so once the view is full a new row reuses the memory of a
// dropped one instead of allocating.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace torva::display {

class RowRing {
 public:
  std::size_t Size() const { return count_; }
  bool Empty() const { return count_ == 0; }

  const std::string& operator[](std::size_t i) const { return slots_[Slot(i)]; }
  std::string& operator[](std::size_t i) { return slots_[Slot(i)]; }
  const std::string& Front() const { return (*this)[0]; }
  std::string& Front() { return (*this)[0]; }

  // A new last row, empty but possibly holding a reusable buffer.
  std::string& PushBack() {
    if (count_ == slots_.size()) Grow(slots_.empty() ? 16 : slots_.size() * 2);
    std::string& s = slots_[Slot(count_++)];
    s.clear();
    return s;
  }
  void PopFront() {
    slots_[head_].clear();
    head_ = (head_ + 1) % slots_.size();
    --count_;
  }
  void Clear() {
    for (std::size_t i = 0; i < count_; ++i) (*this)[i].clear();
    head_ = count_ = 0;
  }

  // Releases slots and buffers beyond what `capacity` rows need.
  void Compact(std::size_t capacity) {
    if (capacity < count_) capacity = count_;
    if (slots_.size() <= capacity) return;
    Grow(capacity);
  }

  // Bytes held by the ring: slots plus the row buffers.
  std::size_t MemoryBytes() const {
    std::size_t n = slots_.capacity() * sizeof(std::string);
    for (const auto& s : slots_)
      if (s.capacity() > kInlineCapacity) n += s.capacity() + 1;
    return n;
  }

 private:
  static inline const std::size_t kInlineCapacity = std::string().capacity();

  std::size_t Slot(std::size_t i) const { return (head_ + i) % slots_.size(); }

  void Grow(std::size_t capacity) {
    std::vector<std::string> next(capacity);
    for (std::size_t i = 0; i < count_; ++i) next[i] = std::move((*this)[i]);
    slots_ = std::move(next);
    head_ = 0;
  }

  std::vector<std::string> slots_;
  std::size_t head_ = 0;
  std::size_t count_ = 0;
};

}  // namespace torva::display
