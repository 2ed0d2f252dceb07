// One incoming WebSocket text frame through the envelope decode and the
// server's request table, on a connection bound to a player restored from
// a small saved factory (whose building and world ids the seeds use), then
// one tick of the game so the request's effects are simulated too.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "internal/savegame/codec.h"
#include "internal/savegame/migrate.h"
#include "internal/store/client_store.h"
#include "internal/store/save_mapping.h"
#include "internal/ws/client.h"
#include "tests/fuzz/fuzz_game.h"

namespace {

using namespace veltra;

struct EnvelopeRig {
  fuzz::FuzzGame game;
  savegame::SavegameData seed;

  EnvelopeRig() {
    const std::string bytes = fuzz::ReadWholeFile(std::string(VELTRA_FIXTURES_DIR) + "/fuzz/game.sav");
    auto decoded = savegame::Decode(bytes);
    if (!decoded) fuzz::Die("seed game", decoded.error().text);
    if (auto migrated = savegame::Migrate(*decoded); !migrated) fuzz::Die("seed game", migrated.error().text);
    seed = std::move(*decoded);
    // The same factory in a slot, for the list, load and delete requests.
    if (auto written = game.Game().saveMgr->WriteSave("fuzz", "fuzz", seed, 60); !written) {
      fuzz::Die("seed slot", written.error().text);
    }
    game.KeepSaves();
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Held for the whole process, so never reported as a leak.
  static EnvelopeRig* rig = new EnvelopeRig();
  // The reader refuses longer messages before they are decoded.
  if (size > ws::Client::kMaxMessageBytes) return 0;

  rig->game.Reset();
  fuzz::FuzzConn conn;
  auto player = store::restorePlayer(rig->seed.Player);
  conn.BindPlayer(player->ID);
  rig->game.Game().clientStore->SavePlayer(std::move(player));

  const std::string_view frame(reinterpret_cast<const char*>(data), size);
  if (rig->game.Dispatch(conn, frame)) rig->game.Tick(conn, 1000);
  return 0;
}
