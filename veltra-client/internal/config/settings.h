#pragma once
// The player's settings, kept in settings.json of the per-user folder. The
// autosave interval is stored and shown only; the server's autosave period
// does not follow it.

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <tuple>

#include "common/error.h"
#include "common/json/fields.h"

namespace veltra::config {

// The six values: the content of settings.json and of the settings replies.
// A default-made record is all zero and false, as a decoded request that
// omits every member; DefaultSettings gives the real defaults.
struct SettingsValues {
  bool Fullscreen = false;
  std::int64_t MasterVolume = 0;
  std::int64_t MusicVolume = 0;
  std::int64_t SfxVolume = 0;
  bool ShowMinimap = false;
  std::int64_t AutosaveInterval = 0;  // minutes

  // Volumes into 0..100, the autosave interval into 0..99.
  void Validate();

  static constexpr auto JsonFields() {
    return std::tuple{
        json::Field{"fullscreen", &SettingsValues::Fullscreen},
        json::Field{"masterVolume", &SettingsValues::MasterVolume},
        json::Field{"musicVolume", &SettingsValues::MusicVolume},
        json::Field{"sfxVolume", &SettingsValues::SfxVolume},
        json::Field{"showMinimap", &SettingsValues::ShowMinimap},
        json::Field{"autosaveInterval", &SettingsValues::AutosaveInterval},
    };
  }

  bool operator==(const SettingsValues&) const = default;
};

// Full screen off, volumes 80/70/80, minimap on, autosave every minute.
SettingsValues DefaultSettings();

// 0 below 0, 100 above 100, else v.
std::int64_t clampVolume(std::int64_t v);

// The stored settings, shared by the reader tasks of all connections. Get,
// Set and Save each take the record's mutex, Save only to copy the values:
// a read never waits for the file.
class Settings {
 public:
  Settings(std::string path, SettingsValues values);

  Settings(const Settings&) = delete;
  Settings& operator=(const Settings&) = delete;

  SettingsValues Get() const;
  // Replaces the six values as given; the caller validates them first.
  void Set(const SettingsValues& values);
  // Writes the six values indented by two spaces.
  Result<void> Save() const;

  const std::string& Path() const { return path_; }

 private:
  mutable std::mutex mu_;
  // One Save at a time, so the file ends with the values the last one read.
  mutable std::mutex saveMu_;
  SettingsValues values_;
  const std::string path_;
};

// configDir joined with "settings.json".
std::string SettingsPath(std::string_view configDir);

// The settings from settings.json in configDir over the defaults: a key the
// file holds replaces its default, an absent or null key keeps it. A missing
// file gives the defaults. Loaded values are not validated.
Result<std::shared_ptr<Settings>> LoadSettings(std::string_view configDir);

}  // namespace veltra::config
