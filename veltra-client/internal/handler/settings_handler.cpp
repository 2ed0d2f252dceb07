/*
 * Answers a read with the current values of one shared settings object, and takes an update
 * through a fixed order: decode, validate, set, save, reply. Both work on that same object, so a
 * value set by an update is what a later read on another connection returns. Because the set comes
 * before the save, a failure reply does not mean that the old values are back in force.
 */
#include "internal/handler/settings_handler.h"

#include <cstdint>
#include <string>
#include <tuple>
#include <utility>

#include "internal/handler/reply.h"
#include "internal/protocol/message_catalogue.h"
#include "internal/protocol/settings_messages.h"

namespace veltra::handler {

SettingsHandler::SettingsHandler(std::shared_ptr<config::Settings> settings, std::shared_ptr<logger::Logger> log)
    : settings(std::move(settings)), log(std::move(log)) {}

std::shared_ptr<SettingsHandler> NewSettingsHandler(std::shared_ptr<config::Settings> settings,
                                                    std::shared_ptr<logger::Logger> log) {
  return std::make_shared<SettingsHandler>(std::move(settings), std::move(log));
}

void SettingsHandler::HandleGetSettings(protocol::Conn& client, const json::Value&) {
  client.SendMessage(protocol::GET_SETTINGS_RESPONSE, settings->Get());
}

void SettingsHandler::HandleUpdateSettings(protocol::Conn& client, const json::Value& payload) {
  // A member the request leaves out becomes false or 0, not the old value.
  auto values = DecodeRequest<config::SettingsValues>(payload);
  if (!values) {
    return ReplyFailure(client, protocol::UPDATE_SETTINGS_RESPONSE, kInvalidRequest, protocol::kCodeFailureAlt);
  }
  // Works on the decoded copy before it is stored, so any change made here reaches the shared
  // object, the file and the reply alike.
  values->Validate();
  settings->Set(*values);
  // The new values stay in force for this run even when the file cannot be written.
  if (auto saved = settings->Save(); !saved) {
    log->Error("Failed to save settings:", saved.error());
    return ReplyFailure(client, protocol::UPDATE_SETTINGS_RESPONSE, "save failed", protocol::kCodeFailureAlt);
  }
  log->Info("Settings updated and saved");
  protocol::UpdateSettingsReply reply;
  // Fills only the settings part of the reply; its other members keep their defaults. Copying
  // `*values` instead of calling Get again keeps another connection's later update out of this
  // reply.
  static_cast<config::SettingsValues&>(reply) = *values;
  client.SendMessage(protocol::UPDATE_SETTINGS_RESPONSE, reply);
}

}  // namespace veltra::handler
