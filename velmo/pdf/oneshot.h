// One-shot reply slot between a command and the engine thread.
//
// The command keeps the receiving half and waits on it; the request carries
// the sending half. A sending half destroyed without an answer wakes the
// waiter with "engine dropped the request", so a request lost inside the
// engine never leaves a command hanging.
#pragma once

#include <chrono>
#include <condition_variable>
#include <expected>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>

namespace velmo::pdf {

inline constexpr const char* kEngineStopped = "engine stopped";
inline constexpr const char* kEngineDroppedRequest = "engine dropped the request";

template <class T>
using EngineResult = std::expected<T, std::string>;

namespace detail {

template <class T>
struct OneShotState {
  std::mutex mutex;
  std::condition_variable ready;
  std::optional<EngineResult<T>> value;
  bool sender_gone = false;
  bool receiver_gone = false;
};

}  // namespace detail

template <class T>
class ReplySender {
 public:
  ReplySender() = default;
  explicit ReplySender(std::shared_ptr<detail::OneShotState<T>> state) : state_(std::move(state)) {}
  ReplySender(ReplySender&&) noexcept = default;
  ReplySender& operator=(ReplySender&& other) noexcept {
    if (this != &other) {
      drop();
      state_ = std::move(other.state_);
    }
    return *this;
  }
  ReplySender(const ReplySender&) = delete;
  ReplySender& operator=(const ReplySender&) = delete;
  ~ReplySender() { drop(); }

  // Completes the slot. When the waiting side has gone away the answer is
  // handed back so that the caller can drop it where it likes.
  std::optional<EngineResult<T>> send(EngineResult<T> result) {
    if (!state_) return std::move(result);
    auto state = std::move(state_);
    std::lock_guard lock(state->mutex);
    state->sender_gone = true;
    if (state->receiver_gone) return std::move(result);
    state->value = std::move(result);
    state->ready.notify_all();
    return std::nullopt;
  }

  bool valid() const { return state_ != nullptr; }

 private:
  void drop() {
    if (!state_) return;
    auto state = std::move(state_);
    std::lock_guard lock(state->mutex);
    state->sender_gone = true;
    state->ready.notify_all();
  }

  std::shared_ptr<detail::OneShotState<T>> state_;
};

template <class T>
class ReplyReceiver {
 public:
  explicit ReplyReceiver(std::shared_ptr<detail::OneShotState<T>> state) : state_(std::move(state)) {}
  ReplyReceiver(ReplyReceiver&&) noexcept = default;
  ReplyReceiver(const ReplyReceiver&) = delete;
  ReplyReceiver& operator=(const ReplyReceiver&) = delete;
  ~ReplyReceiver() {
    if (!state_) return;
    std::lock_guard lock(state_->mutex);
    state_->receiver_gone = true;
  }

  // Blocks until the engine answers or drops the slot.
  EngineResult<T> wait() {
    std::unique_lock lock(state_->mutex);
    state_->ready.wait(lock, [&] { return state_->value.has_value() || state_->sender_gone; });
    if (!state_->value) return std::unexpected(std::string(kEngineDroppedRequest));
    return std::move(*state_->value);
  }

  // As `wait`, giving up at `deadline`: nothing when the deadline passed
  // first or the slot was dropped unanswered.
  std::optional<EngineResult<T>> wait_until(std::chrono::steady_clock::time_point deadline) {
    std::unique_lock lock(state_->mutex);
    state_->ready.wait_until(lock, deadline, [&] { return state_->value.has_value() || state_->sender_gone; });
    if (!state_->value) return std::nullopt;
    return std::move(*state_->value);
  }

 private:
  std::shared_ptr<detail::OneShotState<T>> state_;
};

template <class T>
std::pair<ReplySender<T>, ReplyReceiver<T>> make_reply_slot() {
  auto state = std::make_shared<detail::OneShotState<T>>();
  return {ReplySender<T>(state), ReplyReceiver<T>(state)};
}

// Completes a slot; an answer nobody waits for any more is simply dropped.
template <class T>
void send_reply(ReplySender<T>& slot, std::type_identity_t<EngineResult<T>> result) {
  (void)slot.send(std::move(result));
}

}  // namespace velmo::pdf
