#include "internal/savegame/codec.h"

#include "internal/savegame/gzip.h"

namespace veltra::savegame {

Result<std::string> Encode(const SavegameData& data) {
  auto text = json::Encode(data);
  if (!text) return Wrap("marshal savegame", text.error());
  return Gzip(*text);
}

Result<SavegameData> Decode(std::string_view bytes) {
  // Straight from the gzip stream into the record, without the whole text
  // in memory. Anything that way fails on is read again the long way, whose
  // gzip or JSON error is the one reported.
  {
    SavegameData data;
    auto decoder = json::stream::DecoderInto(data);
    auto read = GunzipEach(bytes, kMaxDecompressedBytes, [&decoder](std::string_view piece) { return decoder.Feed(piece); });
    if (read && decoder.Finish()) return data;
  }
  auto text = Gunzip(bytes);
  if (!text) return std::unexpected(text.error());
  auto data = json::Decode<SavegameData>(std::string_view(*text));
  if (!data) return Wrap("unmarshal savegame", data.error());
  return data;
}

}  // namespace veltra::savegame
