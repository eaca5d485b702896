// A queue of finished records waiting for upload, bounded so that a long time offline costs the
// oldest records, never unbounded memory.
//
// - `push`: appends; when the queue is full the oldest record is dropped first.
// - `take_all`: everything queued, oldest first, leaving the queue empty.
// - `requeue_front`: puts records taken earlier back in front of those queued since (order kept on
//   both sides) and then drops the oldest until `capacity` remain. Used after a failed upload, so
//   nothing is lost that the bound does not force out.
// The lock is held only to move records in or out, never across an upload. Thread-safe.
#pragma once

#include <cstddef>
#include <deque>
#include <iterator>
#include <mutex>
#include <vector>

namespace holvanta {

inline constexpr size_t kMaxQueuedRecords = 2000;

template <typename T>
class BoundedQueue {
 public:
  explicit BoundedQueue(size_t capacity = kMaxQueuedRecords) : capacity_(capacity) {}

  void push(T item) {
    std::lock_guard lock(mu_);
    if (capacity_ == 0) return;
    if (items_.size() >= capacity_) items_.pop_front();
    items_.push_back(std::move(item));
  }

  std::vector<T> take_all() {
    std::lock_guard lock(mu_);
    std::vector<T> out(std::make_move_iterator(items_.begin()), std::make_move_iterator(items_.end()));
    items_.clear();
    return out;
  }

  void requeue_front(std::vector<T> taken) {
    if (taken.empty()) return;
    std::lock_guard lock(mu_);
    items_.insert(items_.begin(), std::make_move_iterator(taken.begin()), std::make_move_iterator(taken.end()));
    while (items_.size() > capacity_) items_.pop_front();
  }

  size_t size() const {
    std::lock_guard lock(mu_);
    return items_.size();
  }

 private:
  mutable std::mutex mu_;
  std::deque<T> items_;  // guarded by mu_; oldest first
  const size_t capacity_;
};

}  // namespace holvanta
