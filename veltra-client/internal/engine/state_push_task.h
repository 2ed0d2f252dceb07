#pragma once
// The thread that encodes and sends the 4003 pushes, so the tick task only
// captures the states (state_capture.h) and goes on: at a million buildings
// the JSON is about a hundred megabytes.
//
// One capture is in hand at a time: the tick fills the room, hands it over,
// and waits for the room again only if the push before is still being
// encoded.

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "internal/engine/player_channel.h"
#include "internal/engine/state_capture.h"

namespace veltra::engine {

class StatePushTask {
 public:
  explicit StatePushTask(std::shared_ptr<PlayerChannel> hub);
  // Sends what was handed over, then ends the thread.
  ~StatePushTask();
  StatePushTask(const StatePushTask&) = delete;
  StatePushTask& operator=(const StatePushTask&) = delete;

  // The room for the next capture, once the push before has been sent.
  // Only the task that hands captures over calls it, and it fills the room
  // before Send.
  CapturedStates& Room();
  // Hands the capture in the room over: it is encoded and sent to the
  // player on this task's thread.
  void Send(std::string playerID);
  // Waits until every capture handed over has been sent.
  void Flush();

 private:
  void run(std::stop_token stop);

  std::shared_ptr<PlayerChannel> hub_;
  std::mutex mu_;
  std::condition_variable_any changed_;
  // True from Send until the push is out; the room is the thread's meanwhile.
  bool busy_ = false;
  std::string playerID_;
  CapturedStates room_;
  std::jthread thread_;
};

}  // namespace veltra::engine
