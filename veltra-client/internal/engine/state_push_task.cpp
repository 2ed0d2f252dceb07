/*
 * Hands one capture at a time from the tick to a sending thread. Room waits until the thread is
 * idle, the caller fills the room, and Send sets busy_, which passes the room to the thread until
 * the push is out. The mutex guards busy_ and the player id, while the room itself is used without
 * it.
 */
#include "internal/engine/state_push_task.h"

#include <utility>

#include "internal/protocol/message_catalogue.h"

namespace veltra::engine {

StatePushTask::StatePushTask(std::shared_ptr<PlayerChannel> hub)
    : hub_(std::move(hub)), thread_([this](std::stop_token stop) { run(stop); }) {}

StatePushTask::~StatePushTask() {
  Flush();
  thread_.request_stop();
  thread_.join();
}

CapturedStates& StatePushTask::Room() {
  Flush();
  return room_;
}

void StatePushTask::Send(std::string playerID) {
  {
    std::lock_guard lock(mu_);
    playerID_ = std::move(playerID);
    busy_ = true;
  }
  changed_.notify_all();
}

void StatePushTask::Flush() {
  std::unique_lock lock(mu_);
  changed_.wait(lock, [this] { return !busy_; });
}

void StatePushTask::run(std::stop_token stop) {
  while (true) {
    std::string playerID;
    {
      std::unique_lock lock(mu_);
      // Returns false only when a stop is requested and nothing is in hand.
      if (!changed_.wait(lock, stop, [this] { return busy_; })) return;
      playerID = std::move(playerID_);
    }
    std::string payload = EncodeCapturedStates(room_);
    // The room keeps its memory for the next capture, but not far more
    // than a capture of this size needs.
    if (room_.texts.capacity() > 2 * room_.texts.size() + (std::size_t{1} << 20)) {
      room_.texts.clear();
      room_.texts.shrink_to_fit();
    }
    if (!payload.empty()) hub_->SendToPlayer(playerID, protocol::BUILDING_STATE_UPDATE, std::move(payload));
    {
      // Cleared only after the send, so Flush also covers handing the push to the hub.
      std::lock_guard lock(mu_);
      busy_ = false;
    }
    changed_.notify_all();
  }
}

}  // namespace veltra::engine
