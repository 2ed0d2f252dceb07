// The bytes of a .sav file through the decode, the migration and the
// store's restore, then a few ticks of the restored game and a save of it.
// Input without the gzip magic is taken as the record's JSON and packed
// with the save writer's gzip first: mutations of packed bytes rarely get
// past the checksum, mutations of the JSON reach the decoder and the restore.
// A restored player saved and restored again must save to the same bytes:
// the repair of a loaded record makes it one the server writes unchanged.
// The record's JSON decoded straight must give what its DOM decodes to, and
// the one-pass reader that loads a save straight into the model must give
// the player the record path gives, or leave the file to that path.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "common/json/json.h"
#include "internal/domain/entity/player.h"
#include "internal/savegame/codec.h"
#include "internal/savegame/gzip.h"
#include "internal/savegame/migrate.h"
#include "internal/store/client_store.h"
#include "internal/store/save_reader.h"
#include "internal/store/save_mapping.h"
#include "tests/fuzz/fuzz_game.h"

namespace {

using namespace veltra;

struct SaveRig {
  std::shared_ptr<logger::Logger> log = fuzz::QuietLogger();
  std::shared_ptr<config::GameConfigManager> cfg = config::NewGameConfigManager();
  std::shared_ptr<fuzz::FuzzPlayerChannel> hub = std::make_shared<fuzz::FuzzPlayerChannel>();

  SaveRig() {
    if (auto r = cfg->LoadScenario({fuzz::ShippedDataDir() + "/Base/Configs"}); !r)
      fuzz::Die("game data", r.error().text);
  }
};

void CheckStraightDecode(const std::string& text, bool decodedOk) {
  savegame::SavegameData streamed;
  const bool took = json::stream::StreamInto(text, streamed);
  savegame::SavegameData dom;
  auto parsed = json::Parse(text);
  const bool domOk = parsed && json::Read(*parsed, dom).has_value();
  if (domOk != decodedOk) fuzz::Die("decode disagrees with its DOM", text);
  if (!took) return;
  if (!domOk) fuzz::Die("straight decode took what the DOM refuses", text);
  if (json::Encode(streamed).value_or("") != json::Encode(dom).value_or("")) {
    fuzz::Die("straight decode differs from the DOM's", text);
  }
}

std::string SnapshotText(const store::ClientStore& s) {
  auto snap = s.SnapshotForSave();
  if (!snap) fuzz::Die("snapshot", snap.error().text);
  auto text = json::Encode(*snap);
  if (!text) fuzz::Die("encode snapshot", text.error().text);
  return std::move(*text);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static SaveRig* rig = new SaveRig();
  std::string bytes(reinterpret_cast<const char*>(data), size);
  if (bytes.size() < 2 || bytes[0] != '\x1f' || bytes[1] != '\x8b') {
    auto packed = savegame::Gzip(bytes);
    if (!packed) fuzz::Die("gzip", packed.error().text);
    bytes = std::move(*packed);
  }
  auto decoded = savegame::Decode(bytes);
  if (auto text = savegame::Gunzip(bytes)) CheckStraightDecode(*text, decoded.has_value());
  auto straight = store::ReadSaveIntoModel(bytes);
  if (!decoded) {
    if (straight) fuzz::Die("one pass took a file the record path refuses", "");
    return 0;
  }
  if (!savegame::Migrate(*decoded)) {
    if (straight) fuzz::Die("one pass took a file the migration refuses", "");
    return 0;
  }

  auto s = store::NewClientStore(nullptr);
  s->SavePlayer(store::restorePlayer(decoded->Player));
  const std::string first = SnapshotText(*s);
  // A player without an id is given a new one, and a root world the record
  // lacks is made anew, stamped with the time of each path: neither compares.
  const savegame::PlayerData& rec = decoded->Player;
  const std::string root = rec.RootWorldID.empty() ? rec.ID + std::string(entity::kRootWorldSuffix) : rec.RootWorldID;
  if (straight && !rec.ID.empty() && rec.Worlds.contains(root)) {
    auto one = store::NewClientStore(nullptr);
    one->SavePlayer(straight->Player);
    if (SnapshotText(*one) != first || straight->ScenarioID != decoded->ScenarioID) {
      fuzz::Die("one pass differs from the record path", first);
    }
  }

  auto again = store::NewClientStore(nullptr);
  auto record = json::Decode<savegame::SavegameData>(first);
  if (!record) fuzz::Die("decode own snapshot", record.error().text);
  again->SavePlayer(store::restorePlayer(record->Player));
  if (SnapshotText(*again) != first) fuzz::Die("restore of a saved player changed it", first);

  // Five ticks: one building-state push, inventory pushes, research.
  rig->hub->active = {s->GetAllPlayers().front()->ID};
  auto tick = fuzz::NewFuzzTickEngine(rig->cfg, s, rig->hub, rig->log);
  for (int i = 0; i < 5; ++i) tick->CountAndTick(200);

  auto snap = s->SnapshotForSave();
  if (!snap) fuzz::Die("snapshot after ticks", snap.error().text);
  if (auto bytes = savegame::Encode(*snap); !bytes) fuzz::Die("encode after ticks", bytes.error().text);
  return 0;
}
