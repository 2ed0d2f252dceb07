#include "internal/savegame/codec.h"

#include "internal/savegame/gzip.h"

namespace veltra::savegame {

Result<std::string> Encode(const SavegameData& data) {
  auto text = json::Encode(data);
  if (!text) return Wrap("marshal savegame", text.error());
  return Gzip(*text);
}

Result<SavegameData> Decode(std::string_view bytes) {
  auto text = Gunzip(bytes);
  if (!text) return std::unexpected(text.error());
  auto data = json::Decode<SavegameData>(std::string_view(*text));
  if (!data) return Wrap("unmarshal savegame", data.error());
  return data;
}

}  // namespace veltra::savegame
