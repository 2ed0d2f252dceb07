/*
 * Tracks which connection currently speaks for each player. BindPlayer and Unregister only queue
 * entries; Run takes the oldest entry across both queues and Apply edits clients_, while lookups
 * and sends read that map under a shared lock. queueMu_ and mu_ are not held together, so they
 * need no lock order.
 */
#include "internal/ws/hub.h"

#include "internal/ws/client.h"

namespace veltra::ws {

Hub::Hub(std::shared_ptr<logger::Logger> log) : log_(std::move(log)) {}

Hub::~Hub() {
  {
    std::lock_guard lock(queueMu_);
    closed_ = true;
  }
  space_.notify_all();
}

std::shared_ptr<Hub> NewHub(std::shared_ptr<logger::Logger> log) {
  return std::make_shared<Hub>(std::move(log));
}

void Hub::RegisterHandler(std::uint32_t msg_id, protocol::MessageHandler handler) {
  handlers_.insert_or_assign(msg_id, std::move(handler));
}

void Hub::OnPlayerLeft(std::function<void(const std::string& player_id)> left) { playerLeft_ = std::move(left); }

const protocol::MessageHandler* Hub::FindHandler(std::uint32_t msg_id) const {
  auto it = handlers_.find(msg_id);
  return it == handlers_.end() ? nullptr : &it->second;
}

void Hub::RegisterQuickHandler(std::uint32_t msg_id, protocol::QuickHandler quick) {
  quickHandlers_.insert_or_assign(msg_id, std::move(quick));
}

const protocol::QuickHandler* Hub::FindQuickHandler(std::uint32_t msg_id) const {
  auto it = quickHandlers_.find(msg_id);
  return it == quickHandlers_.end() ? nullptr : &it->second;
}

// Blocks the calling thread until this queue has room. The order number is taken under the same
// lock as the push, so each queue stays sorted by it. Once closed_ is set the entry is dropped
// without notice to the caller.
void Hub::Enqueue(std::deque<Entry>& queue, std::shared_ptr<Client> client, std::string player_id) {
  std::unique_lock lock(queueMu_);
  space_.wait(lock, [&] { return closed_ || queue.size() < kQueueCapacity; });
  if (closed_) return;
  queue.push_back(Entry{std::move(client), std::move(player_id), nextOrder_++});
  lock.unlock();
  queued_.notify_one();
}

void Hub::BindPlayer(Client& client, const std::string& player_id) {
  // The client has its id at once, but sends by player id reach it only after the loop has applied
  // the entry.
  client.SetPlayerID(player_id);
  Enqueue(register_, client.shared_from_this(), player_id);
}

void Hub::Unregister(const std::shared_ptr<Client>& client, const std::string& player_id) {
  Enqueue(unregister_, client, player_id);
}

void Hub::Run(std::stop_token stop) {
  for (;;) {
    std::unique_lock lock(queueMu_);
    // The wait returns the predicate's value even after a stop, so this branch runs only when both
    // queues are empty.
    if (!queued_.wait(lock, stop, [&] { return !register_.empty() || !unregister_.empty(); })) {
      closed_ = true;
      register_.clear();
      unregister_.clear();
      lock.unlock();
      space_.notify_all();
      // Connections must not outlive the network layer that owns their sockets.
      std::unique_lock clients_lock(mu_);
      clients_.clear();
      return;
    }
    // Compares the two oldest entries: with fronts 5 in register_ and 7 in unregister_, the
    // registration goes first.
    const bool is_register = unregister_.empty() ||
                             (!register_.empty() && register_.front().order < unregister_.front().order);
    auto& queue = is_register ? register_ : unregister_;
    Entry entry = std::move(queue.front());
    queue.pop_front();
    lock.unlock();
    // Producers of both queues share this condition variable; waking just one could pick a
    // producer whose own queue is still full.
    space_.notify_all();
    Apply(is_register, entry);
  }
}

void Hub::Apply(bool is_register, const Entry& entry) {
  if (entry.playerID.empty()) return;
  if (is_register) {
    {
      std::unique_lock lock(mu_);
      clients_.insert_or_assign(entry.playerID, entry.client);
    }
    log_->Info("Player connected:", entry.playerID);
    return;
  }
  bool left = false;
  {
    std::unique_lock lock(mu_);
    // A newer connection of the same player keeps its entry.
    auto it = clients_.find(entry.playerID);
    // If connection B replaced A under the same id, A's late removal finds B here, so the entry
    // stays and playerLeft_ is not called.
    if (it != clients_.end() && it->second == entry.client) {
      clients_.erase(it);
      left = true;
    }
  }
  // Runs after mu_ is released, so the callback may call back into the hub's lookups without
  // deadlock.
  if (left && playerLeft_) playerLeft_(entry.playerID);
  log_->Info("Player disconnected:", entry.playerID);
}

std::unordered_set<std::string> Hub::GetActivePlayerIDs() const {
  std::shared_lock lock(mu_);
  std::unordered_set<std::string> ids;
  ids.reserve(clients_.size());
  for (const auto& [id, client] : clients_) ids.insert(id);
  return ids;
}

void Hub::SendToPlayer(const std::string& player_id, std::uint32_t msg_id, std::string payload) {
  std::shared_ptr<Client> client;
  {
    std::shared_lock lock(mu_);
    auto it = clients_.find(player_id);
    if (it == clients_.end()) return;
    // The copied pointer keeps the client alive after the lock is released, even if the loop
    // erases its entry meanwhile.
    client = it->second;
  }
  client->SendEncoded(msg_id, std::move(payload));
}

}  // namespace veltra::ws
