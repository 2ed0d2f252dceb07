#include "internal/savegame/gzip.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <functional>
#include <string>

namespace veltra::savegame {
namespace {

// zlib counts input in 32-bit units; larger buffers are fed in pieces.
constexpr std::size_t kMaxFeed = std::size_t{1} << 30;
constexpr int kGzipWindowBits = 15 + 16;  // deflate window, gzip wrapper only

std::string ZlibText(const z_stream& zs, int rc) {
  return zs.msg != nullptr ? std::string(zs.msg) : std::string(zError(rc));
}

// Hands the next piece of `data` to zlib once it has used up the last one.
void Feed(z_stream& zs, std::string_view data, std::size_t& pos) {
  if (zs.avail_in != 0 || pos == data.size()) return;
  const std::size_t n = std::min(data.size() - pos, kMaxFeed);
  zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data() + pos));
  zs.avail_in = static_cast<uInt>(n);
  pos += n;
}

// The last member's trailer holds its size (mod 2^32): a hint for one
// allocation of the output, bounded so a crafted trailer gets no more than
// the cap or what deflate could at best have packed into the input.
std::size_t SizeHint(std::string_view data, std::size_t max_bytes) {
  constexpr std::size_t kSmallestMember = 18;
  constexpr std::size_t kBestDeflateRatio = 1032;
  if (data.size() < kSmallestMember) return 0;
  const auto* t = reinterpret_cast<const unsigned char*>(data.data() + data.size() - 4);
  const std::size_t isize = t[0] | (std::size_t{t[1]} << 8) | (std::size_t{t[2]} << 16) | (std::size_t{t[3]} << 24);
  return std::min({isize, max_bytes, data.size() * kBestDeflateRatio});
}

struct Deflater {
  z_stream zs{};
  bool open = false;
  ~Deflater() {
    if (open) deflateEnd(&zs);
  }
};

struct Inflater {
  z_stream zs{};
  bool open = false;
  ~Inflater() {
    if (open) inflateEnd(&zs);
  }
};

}  // namespace

Result<std::string> Gzip(std::string_view data) {
  Deflater d;
  int rc = deflateInit2(&d.zs, Z_BEST_COMPRESSION, Z_DEFLATED, kGzipWindowBits, 8, Z_DEFAULT_STRATEGY);
  if (rc != Z_OK) return Fail("create gzip writer: " + ZlibText(d.zs, rc));
  d.open = true;
  // No name, comment or modification time: equal records give equal files.
  gz_header header{};
  rc = deflateSetHeader(&d.zs, &header);
  if (rc != Z_OK) return Fail("create gzip writer: " + ZlibText(d.zs, rc));

  std::string out;
  out.reserve(deflateBound(&d.zs, static_cast<uLong>(data.size())));
  std::array<char, 64 * 1024> buf;
  std::size_t pos = 0;
  do {
    Feed(d.zs, data, pos);
    const int flush = (pos == data.size()) ? Z_FINISH : Z_NO_FLUSH;
    d.zs.next_out = reinterpret_cast<Bytef*>(buf.data());
    d.zs.avail_out = static_cast<uInt>(buf.size());
    rc = deflate(&d.zs, flush);
    if (rc == Z_STREAM_ERROR) return Fail("gzip write: " + ZlibText(d.zs, rc));
    out.append(buf.data(), buf.size() - d.zs.avail_out);
  } while (rc != Z_STREAM_END);

  d.open = false;
  rc = deflateEnd(&d.zs);
  if (rc != Z_OK) return Fail("gzip close: " + ZlibText(d.zs, rc));
  return out;
}

std::size_t GunzipSizeHint(std::string_view data) {
  constexpr std::size_t kTrailer = 8, kMaxRatio = 1032;  // deflate's highest ratio
  if (data.size() < kTrailer) return 0;
  // The trailer's last four bytes: the text's size modulo 4 GiB, little-endian.
  std::size_t size = 0;
  for (std::size_t i = 0; i < 4; ++i) {
    size |= std::size_t{static_cast<unsigned char>(data[data.size() - 4 + i])} << (8 * i);
  }
  return std::min(size, data.size() * kMaxRatio);
}

Result<void> GunzipEach(std::string_view data, std::size_t max_bytes, const std::function<bool(std::string_view)>& sink) {
  if (data.empty()) return Fail("create gzip reader: EOF");
  Inflater in;
  int rc = inflateInit2(&in.zs, kGzipWindowBits);
  if (rc != Z_OK) return Fail("create gzip reader: " + ZlibText(in.zs, rc));
  in.open = true;
  // Tells when a member's header has been read: failures before the end of
  // the first header are the reader's, all later ones the stream's.
  gz_header header{};
  inflateGetHeader(&in.zs, &header);
  bool first_member = true;

  std::size_t total = 0;
  std::array<char, 64 * 1024> buf;
  std::size_t pos = 0;
  for (;;) {
    Feed(in.zs, data, pos);
    in.zs.next_out = reinterpret_cast<Bytef*>(buf.data());
    in.zs.avail_out = static_cast<uInt>(buf.size());
    rc = inflate(&in.zs, Z_NO_FLUSH);
    const std::size_t produced = buf.size() - in.zs.avail_out;
    if (produced > max_bytes - total) {
      return Fail("read gzip: decompressed data exceeds " + std::to_string(max_bytes >> 20) + " MiB");
    }
    total += produced;
    if (produced != 0 && !sink(std::string_view(buf.data(), produced))) return Fail("read gzip: reader stopped");

    const bool in_header = header.done != 1;
    const char* step = first_member && in_header ? "create gzip reader: " : "read gzip: ";
    const bool input_left = in.zs.avail_in != 0 || pos != data.size();
    switch (rc) {
      case Z_OK:
        continue;
      case Z_STREAM_END:
        if (!input_left) return {};
        // Another member follows; it continues the same stream.
        inflateReset(&in.zs);
        header = gz_header{};
        inflateGetHeader(&in.zs, &header);
        first_member = false;
        continue;
      case Z_BUF_ERROR:
        if (!input_left) return Fail(std::string(step) + "unexpected EOF");
        continue;
      case Z_NEED_DICT:
      case Z_DATA_ERROR:
        if (in_header) return Fail(std::string(step) + "invalid header: " + ZlibText(in.zs, rc));
        return Fail(std::string(step) + "corrupt stream: " + ZlibText(in.zs, rc));
      default:
        return Fail(std::string(step) + ZlibText(in.zs, rc));
    }
  }
}

Result<std::string> Gunzip(std::string_view data, std::size_t max_bytes) {
  std::string out;
  out.reserve(SizeHint(data, max_bytes));
  auto read = GunzipEach(data, max_bytes, [&out](std::string_view piece) {
    out.append(piece);
    return true;
  });
  if (!read) return std::unexpected(read.error());
  return out;
}

}  // namespace veltra::savegame
