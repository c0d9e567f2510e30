#pragma once
// The change lock: every command that changes or writes a document holds it
// for its whole run, across all documents, so such commands never overlap.
// Waiters get it in the order they asked.

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <utility>

namespace velmo::shell {

class ChangeLock {
 public:
  class Held {
   public:
    explicit Held(ChangeLock& lock) : lock_(&lock) {}
    Held(Held&& other) noexcept : lock_(std::exchange(other.lock_, nullptr)) {}
    Held(const Held&) = delete;
    Held& operator=(const Held&) = delete;
    Held& operator=(Held&&) = delete;
    ~Held() {
      if (lock_) lock_->release();
    }

   private:
    ChangeLock* lock_;
  };

  // Blocks until every earlier caller has had and released the lock.
  [[nodiscard]] Held acquire();

  // Callers waiting now (the holder not counted).
  std::uint64_t waiting() const;

 private:
  void release();

  mutable std::mutex mutex_;
  std::condition_variable turn_;
  std::uint64_t next_ticket_ = 0;
  std::uint64_t serving_ = 0;
};

}  // namespace velmo::shell
