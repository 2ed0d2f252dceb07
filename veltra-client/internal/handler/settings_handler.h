/*
 * Declares a handler that owns no settings of its own: it reads and changes one object through a
 * shared pointer and answers on the connection passed to each call.
 */
#pragma once
// The settings requests: read (8001) and update (8003) the player's settings,
// shared by every connection.

#include <memory>

#include "common/json/json.h"
#include "internal/config/settings.h"
#include "internal/protocol/conn.h"
#include "pkg/logger/logger.h"

namespace veltra::handler {

class SettingsHandler {
 public:
  SettingsHandler(std::shared_ptr<config::Settings> settings, std::shared_ptr<logger::Logger> log);

  void HandleGetSettings(protocol::Conn& client, const json::Value& payload);
  void HandleUpdateSettings(protocol::Conn& client, const json::Value& payload);

 private:
  // Only the pointer is const. An update changes the object behind it in place, which other
  // holders of it then see.
  const std::shared_ptr<config::Settings> settings;
  const std::shared_ptr<logger::Logger> log;
};

std::shared_ptr<SettingsHandler> NewSettingsHandler(std::shared_ptr<config::Settings> settings,
                                                    std::shared_ptr<logger::Logger> log);

}  // namespace veltra::handler
