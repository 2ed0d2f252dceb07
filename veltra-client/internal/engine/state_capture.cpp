/*
 * Splits a state push into a capture and an encoding that share one flat string. CaptureStates
 * writes ids, statuses and full-buffer lists into it as counts and raw bytes, while the caller
 * holds the workflow's lock. EncodeCapturedStates later walks the same string through Reader and
 * writes JSON. The string carries no field marks, so both sides must keep the same field order: a
 * field added to one has to be added to the other at the same place.
 */
#include "internal/engine/state_capture.h"

#include <cstring>
#include <string_view>
#include <utility>

#include "common/json/json.h"
#include "common/json/writer.h"
#include "common/platform/large_buffer.h"
#include "internal/engine/amount_math.h"
#include "internal/protocol/conn.h"
#include "internal/rules/buffer_capacity.h"
#include "internal/rules/research.h"

namespace veltra::engine {
namespace {

void PutCount(std::string& out, std::uint32_t n) {
  char bytes[sizeof n];
  std::memcpy(bytes, &n, sizeof n);
  out.append(bytes, sizeof n);
}

// The text "ab" takes 6 bytes: a 4-byte count of 2, then the two characters.
void PutText(std::string& out, std::string_view s) {
  PutCount(out, static_cast<std::uint32_t>(s.size()));
  out.append(s);
}

// Where a count of the capture was put, filled in when known.
void SetCount(std::string& out, std::size_t at, std::uint32_t n) { std::memcpy(out.data() + at, &n, sizeof n); }

// Reads the capture front to back.
class Reader {
 public:
  explicit Reader(std::string_view texts) : rest_(texts) {}
  std::uint32_t Count() {
    std::uint32_t n = 0;
    // Copied out bytewise because counts follow texts of any length and may sit at unaligned
    // positions.
    std::memcpy(&n, rest_.data(), sizeof n);
    rest_.remove_prefix(sizeof n);
    return n;
  }
  // The view points into the capture itself, so it holds only while that string is unchanged.
  std::string_view Text() {
    const std::uint32_t n = Count();
    const std::string_view s = rest_.substr(0, n);
    rest_.remove_prefix(n);
    return s;
  }

 private:
  std::string_view rest_;
};

void EncodeList(std::string& out, Reader& in) {
  out += '[';
  for (std::uint32_t n = in.Count(), i = 0; i < n; ++i) {
    if (i != 0) out += ',';
    json::AppendQuoted(out, in.Text());
  }
  out += ']';
}

}  // namespace

void CaptureStates(const config::GameConfig& cfg, const entity::Player& player, const entity::World& world,
                   const WorldLayout& layout, std::uint64_t serverTick, CapturedStates& into) {
  // The room is reused, so research left from the capture before must go when this player has
  // none.
  into.research.reset();
  {
    auto lock = player.ReadLock();
    if (player.ActiveResearch) {
      protocol::ActiveResearchState& ar = into.research.emplace();
      ar.techId = player.ActiveResearch->TechID;
      ar.progress = TruncToAmount(player.ActiveResearch->Progress);
      const config::TechDef* tech = cfg.FindTech(ar.techId);
      ar.totalCycles = tech ? rules::TotalCycles(*tech) : 0;
    }
  }
  into.serverTick = serverTick;
  into.worldId = world.ID;
  into.buildings = layout.all.size();
  std::string& out = into.texts;
  out.clear();
  // An id, a status and two empty lists: about 30 bytes a building.
  out.reserve(layout.all.size() * 32);
  for (const LaidBuilding& laid : layout.all) {
    const entity::Building& b = *laid.b;
    PutText(out, b.ID);
    PutText(out, b.Status);
    // The number of full entries is known only after the walk, so a zero holds its place and
    // SetCount overwrites it. The place is kept as an offset, since appending may move the string.
    std::size_t at = out.size();
    std::uint32_t full = 0;
    PutCount(out, 0);
    for (const auto& [r, amount] : b.InputBuffer) {
      if (amount < rules::InputBufferCapacity(cfg, laid.def, player, b, r)) continue;
      PutText(out, r);
      ++full;
    }
    SetCount(out, at, full);
    at = out.size();
    full = 0;
    PutCount(out, 0);
    for (const auto& [r, amount] : b.OutputBuffer) {
      if (amount < rules::OutputBufferCapacity(laid.def, b)) continue;
      PutText(out, r);
      ++full;
    }
    SetCount(out, at, full);
  }
}

std::string EncodeCapturedStates(const CapturedStates& states) {
  // Members in the writer's order and form; the research, when there is
  // one, through the writer itself. Each entry is
  // {"id":…,"inputBufferFull":[…],"outputBufferFull":[…],"status":…}.
  std::string out;
  // The fixed JSON of a building is 65 bytes with its comma, within the 72. A listed name adds at
  // most 3 bytes of quotes and comma, less than its 4-byte count in the capture.
  platform::ReserveLarge(out, protocol::kEnvelopeRoom + 160 + states.texts.size() + states.buildings * 72);
  out += '{';
  if (states.research) {
    auto encoded = json::Encode(*states.research);
    if (!encoded) return {};
    out += R"("activeResearch":)";
    out += *encoded;
    out += ',';
  }
  out += R"("buildings":[)";
  Reader in(states.texts);
  for (std::size_t i = 0; i < states.buildings; ++i) {
    if (i != 0) out += ',';
    out += R"({"id":)";
    json::AppendQuoted(out, in.Text());
    // Captured before the lists but written after them, so it is read here and kept.
    const std::string_view status = in.Text();
    out += R"(,"inputBufferFull":)";
    EncodeList(out, in);
    out += R"(,"outputBufferFull":)";
    EncodeList(out, in);
    out += R"(,"status":)";
    json::AppendQuoted(out, status);
    out += '}';
  }
  out += R"(],"serverTick":)";
  out += std::to_string(states.serverTick);
  out += R"(,"worldId":)";
  json::AppendQuoted(out, states.worldId);
  out += '}';
  return out;
}

}  // namespace veltra::engine
