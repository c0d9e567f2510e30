#include "velmo/services/change_lock.h"

namespace velmo::shell {

ChangeLock::Held ChangeLock::acquire() {
  std::unique_lock lock(mutex_);
  const std::uint64_t ticket = next_ticket_++;
  turn_.wait(lock, [&] { return serving_ == ticket; });
  return Held(*this);
}

std::uint64_t ChangeLock::waiting() const {
  std::lock_guard lock(mutex_);
  // Tickets handed out beyond the one being served are waiting.
  return next_ticket_ > serving_ ? next_ticket_ - serving_ - 1 : 0;
}

void ChangeLock::release() {
  {
    std::lock_guard lock(mutex_);
    ++serving_;
  }
  turn_.notify_all();
}

}  // namespace velmo::shell
