#pragma once
// Lets work that runs later (posted callbacks, lookup results, timers, replayed socket
// events) find out whether the object that scheduled it still exists. The owner keeps a
// Liveness member; a callback captures a Token and tests it before touching the owner.

#include <memory>

namespace torva::net {

class Liveness {
 public:
  class Token {
   public:
    Token() = default;
    bool alive() const { return !state_.expired(); }

   private:
    friend class Liveness;
    explicit Token(std::weak_ptr<const char> state) : state_(std::move(state)) {}
    std::weak_ptr<const char> state_;
  };

  Liveness() = default;
  // A copy is another object: it gets a life of its own.
  Liveness(const Liveness&) : Liveness() {}
  Liveness& operator=(const Liveness&) { return *this; }

  Token token() const { return Token(state_); }
  // Ends every token at once (an owner being torn down in steps).
  void End() { state_.reset(); }

 private:
  std::shared_ptr<const char> state_ = std::make_shared<const char>();
};

}  // namespace torva::net
