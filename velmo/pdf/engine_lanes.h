// The engine's two request lanes: unbounded multi-producer queues read by the
// single engine thread. Lane 0 carries every request except thumbnail renders,
// which go on lane 1; the reader always takes lane 0 first, so a long queue of
// thumbnails never delays the main view or a document command.
//
// Both lanes share one lock, so the reader sees them together and lane 0 wins
// whenever it holds a request at the moment of taking.
#pragma once

#include <array>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace velmo::pdf {

namespace detail {

template <class T>
struct LaneState {
  std::mutex mutex;
  std::condition_variable ready;
  std::array<std::deque<T>, 2> lanes;
  std::size_t senders = 0;
  bool receiver_gone = false;
};

}  // namespace detail

template <class T>
class LaneSender {
 public:
  LaneSender(std::shared_ptr<detail::LaneState<T>> state, int lane) : state_(std::move(state)), lane_(lane) {
    std::lock_guard lock(state_->mutex);
    ++state_->senders;
  }
  LaneSender(const LaneSender& other) : LaneSender(other.state_, other.lane_) {}
  LaneSender& operator=(const LaneSender&) = delete;
  ~LaneSender() {
    std::lock_guard lock(state_->mutex);
    if (--state_->senders == 0) state_->ready.notify_all();
  }

  // Never blocks. Fails, giving the request back, when the reader has ended.
  std::optional<T> send(T request) {
    std::lock_guard lock(state_->mutex);
    if (state_->receiver_gone) return std::move(request);
    state_->lanes[lane_].push_back(std::move(request));
    state_->ready.notify_one();
    return std::nullopt;
  }

 private:
  std::shared_ptr<detail::LaneState<T>> state_;
  int lane_;
};

template <class T>
class LaneReceiver {
 public:
  explicit LaneReceiver(std::shared_ptr<detail::LaneState<T>> state) : state_(std::move(state)) {}
  LaneReceiver(LaneReceiver&&) noexcept = default;
  LaneReceiver(const LaneReceiver&) = delete;
  LaneReceiver& operator=(const LaneReceiver&) = delete;
  ~LaneReceiver() {
    if (!state_) return;
    // Requests still queued are dropped here, outside the lock: dropping them
    // fails their reply slots, which wakes their senders.
    std::array<std::deque<T>, 2> left;
    {
      std::lock_guard lock(state_->mutex);
      state_->receiver_gone = true;
      left = std::move(state_->lanes);
    }
  }

  // Blocks for the next request, lane 0 first. Empty once every sender is gone
  // and both lanes have been drained.
  std::optional<T> next() {
    std::unique_lock lock(state_->mutex);
    state_->ready.wait(lock, [&] {
      return !state_->lanes[0].empty() || !state_->lanes[1].empty() || state_->senders == 0;
    });
    for (auto& lane : state_->lanes) {
      if (!lane.empty()) {
        T request = std::move(lane.front());
        lane.pop_front();
        return request;
      }
    }
    return std::nullopt;
  }

  // Queues a request the reader took, at the back of `lane`, for work served
  // in turns: what was queued meanwhile goes first. It is served even after
  // every sender has gone, as `next` drains both lanes.
  void put_back(int lane, T request) {
    std::lock_guard lock(state_->mutex);
    state_->lanes[lane].push_back(std::move(request));
  }

 private:
  std::shared_ptr<detail::LaneState<T>> state_;
};

template <class T>
struct Lanes {
  LaneSender<T> lane0;
  LaneSender<T> lane1;
  LaneReceiver<T> receiver;
};

template <class T>
Lanes<T> make_lanes() {
  auto state = std::make_shared<detail::LaneState<T>>();
  return Lanes<T>{LaneSender<T>(state, 0), LaneSender<T>(state, 1), LaneReceiver<T>(state)};
}

}  // namespace velmo::pdf
