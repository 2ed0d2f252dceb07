/*
 * Loads, limits, shares and saves the player's settings. LoadSettings lays the file over the
 * defaults and wraps the result in a Settings object; callers then take copies with Get, replace
 * the whole record with Set, and write it out with Save. Set does not touch the file.
 */
#include "internal/config/settings.h"

#include <algorithm>
#include <filesystem>

#include "internal/config/json_file.h"

namespace veltra::config {

void SettingsValues::Validate() {
  MasterVolume = clampVolume(MasterVolume);
  MusicVolume = clampVolume(MusicVolume);
  SfxVolume = clampVolume(SfxVolume);
  AutosaveInterval = std::clamp<std::int64_t>(AutosaveInterval, 0, 99);
}

SettingsValues DefaultSettings() {
  return SettingsValues{
      .Fullscreen = false,
      .MasterVolume = 80,
      .MusicVolume = 70,
      .SfxVolume = 80,
      .ShowMinimap = true,
      .AutosaveInterval = 1,
  };
}

std::int64_t clampVolume(std::int64_t v) { return std::clamp<std::int64_t>(v, 0, 100); }

Settings::Settings(std::string path, SettingsValues values)
    : values_(values), path_(std::move(path)) {}

SettingsValues Settings::Get() const {
  std::lock_guard lock(mu_);
  return values_;
}

void Settings::Set(const SettingsValues& values) {
  std::lock_guard lock(mu_);
  values_ = values;
}

Result<void> Settings::Save() const {
  // Held across both the copy and the write. Get takes mu_ inside it and releases it before
  // writing starts, so Set can run meanwhile; its values then wait for the next Save.
  std::lock_guard saving(saveMu_);
  return WriteJsonIndented(path_, Get());
}

std::string SettingsPath(std::string_view configDir) {
  return (std::filesystem::path(configDir) / "settings.json").string();
}

Result<std::shared_ptr<Settings>> LoadSettings(std::string_view configDir) {
  std::string path = SettingsPath(configDir);
  SettingsValues values = DefaultSettings();
  if (auto r = ReadJsonOver(path, values); !r) return std::unexpected(r.error());
  return std::make_shared<Settings>(std::move(path), values);
}

}  // namespace veltra::config
