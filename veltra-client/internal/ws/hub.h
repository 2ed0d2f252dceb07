#pragma once
// The message hub: the handler table, the connection registered for each
// bound player, and the loop that applies (un)registrations in the order
// they were queued.

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <stop_token>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "internal/engine/player_channel.h"
#include "internal/protocol/conn.h"
#include "pkg/logger/logger.h"

namespace veltra::ws {

class Client;

class Hub : public engine::PlayerChannel {
 public:
  static constexpr std::size_t kQueueCapacity = 64;

  explicit Hub(std::shared_ptr<logger::Logger> log);
  ~Hub() override;
  Hub(const Hub&) = delete;
  Hub& operator=(const Hub&) = delete;

  // Start-up only, before any task runs; a later registration of the same
  // id replaces the earlier.
  void RegisterHandler(std::uint32_t msg_id, protocol::MessageHandler handler);
  // Null when no handler is registered for the id.
  const protocol::MessageHandler* FindHandler(std::uint32_t msg_id) const;
  // Start-up only, like RegisterHandler: a request of this id is offered to
  // `quick` first (protocol::QuickHandler), and goes to its ordinary handler
  // only when `quick` declines.
  void RegisterQuickHandler(std::uint32_t msg_id, protocol::QuickHandler quick);
  // Null when the id has no quick handler.
  const protocol::QuickHandler* FindQuickHandler(std::uint32_t msg_id) const;

  // Start-up only, like the handlers: called on the hub loop with the id of
  // a player whose registered connection ended with no newer one of the
  // player registered, so nothing plays that player any more; before the
  // line "Player disconnected:". It must not block: the loop's other work
  // waits for it.
  void OnPlayerLeft(std::function<void(const std::string& player_id)> left);

  // The hub loop; returns when the token is stopped. Then the registered
  // connections are released, queued entries are dropped unprocessed, and
  // callers waiting for queue space give up.
  void Run(std::stop_token stop);

  // Sets the client's PlayerID, then queues its registration under that id
  // (waiting while the queue is full).
  void BindPlayer(Client& client, const std::string& player_id);
  // Queues the client's removal under the id it had (waiting while full).
  void Unregister(const std::shared_ptr<Client>& client, const std::string& player_id);

  std::unordered_set<std::string> GetActivePlayerIDs() const override;
  void SendToPlayer(const std::string& player_id, std::uint32_t msg_id,
                    std::string payload) override;

  const logger::Logger& Log() const { return *log_; }

 private:
  struct Entry {
    std::shared_ptr<Client> client;
    std::string playerID;
    std::uint64_t order = 0;
  };
  void Enqueue(std::deque<Entry>& queue, std::shared_ptr<Client> client, std::string player_id);
  void Apply(bool is_register, const Entry& entry);

  mutable std::shared_mutex mu_;
  std::unordered_map<std::string, std::shared_ptr<Client>> clients_;
  std::unordered_map<std::uint32_t, protocol::MessageHandler> handlers_;
  std::unordered_map<std::uint32_t, protocol::QuickHandler> quickHandlers_;
  std::function<void(const std::string&)> playerLeft_;
  std::shared_ptr<logger::Logger> log_;

  // Guards both queues; a shared order number lets the loop apply a
  // register and a later unregister of the same client in that order.
  std::mutex queueMu_;
  std::condition_variable_any queued_;
  std::condition_variable_any space_;
  std::deque<Entry> register_;
  std::deque<Entry> unregister_;
  std::uint64_t nextOrder_ = 0;
  bool closed_ = false;
};

std::shared_ptr<Hub> NewHub(std::shared_ptr<logger::Logger> log);

}  // namespace veltra::ws
