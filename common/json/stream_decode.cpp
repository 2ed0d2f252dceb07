/*
 * Runs Boost.JSON's event parser over the text and fills the typed value in place, using a stack
 * of frames. Decoder::Write feeds the parser, which calls Handler; Handler passes keys, scalars
 * and opening containers to the function tables of the top frame, and these set the next slot or
 * push a frame. A refusal at any point sets an error code, which stops the parser and marks the
 * decoder failed for good. The target may by then be partly filled.
 */
#include "common/json/stream_decode.h"

#include <boost/json/array.hpp>
#include <boost/json/basic_parser_impl.hpp>
#include <boost/json/object.hpp>
#include <boost/json/string.hpp>

#include <string>

#include "common/json/json.h"

namespace veltra::json::stream {
namespace {

using boost::system::error_code;
using Kind = Scalar::Kind;

// Passes the parser's events to the frame of the innermost open value.
class Handler {
 public:
  // The DOM's own limits, so the same texts are refused.
  static constexpr std::size_t max_object_size = boost::json::object::max_size();
  static constexpr std::size_t max_array_size = boost::json::array::max_size();
  static constexpr std::size_t max_key_size = boost::json::string::max_size();
  static constexpr std::size_t max_string_size = boost::json::string::max_size();

  Handler(void* target, const ValueOps* ops) {
    // The root and at most 64 nested containers make 65 frames, so the list does not grow while
    // parsing.
    frames_.reserve(kMaxDepth + 2);
    // The root frame has no container ops: its slot is the target itself, ready for the document's
    // single value.
    frames_.push_back(Frame{.slot = target, .slotOps = ops});
  }

  bool on_document_begin(error_code&) { return true; }
  bool on_document_end(error_code&) { return true; }

  bool on_object_begin(error_code& ec) { return OpenValue(true, ec); }
  bool on_object_end(std::size_t, error_code&) { return Close(); }
  bool on_array_begin(error_code& ec) { return OpenValue(false, ec); }
  bool on_array_end(std::size_t, error_code&) { return Close(); }

  bool on_key_part(boost::json::string_view s, std::size_t, error_code&) {
    key_.append(s.data(), s.size());
    return true;
  }
  bool on_key(boost::json::string_view s, std::size_t, error_code& ec) {
    Frame& f = frames_.back();
    // A frame without ops belongs to a skipped value. Its keys are ignored and its slot stays
    // null, so everything inside is skipped too.
    const bool ok = f.ops == nullptr || f.ops->key(f, Whole(key_, s));
    key_.clear();
    return ok || GiveUp(ec);
  }

  bool on_string_part(boost::json::string_view s, std::size_t, error_code&) {
    text_.append(s.data(), s.size());
    return true;
  }
  bool on_string(boost::json::string_view s, std::size_t, error_code& ec) {
    // The scalar's view may point into text_, so the text is cleared only after the value has been
    // taken.
    const bool ok = TakeValue(Scalar{.kind = Kind::kString, .s = Whole(text_, s)}, ec);
    text_.clear();
    return ok;
  }

  // The pieces of a number can be dropped because the parser hands over the finished value in one
  // of the events below.
  bool on_number_part(boost::json::string_view, error_code&) { return true; }
  bool on_int64(std::int64_t i, boost::json::string_view, error_code& ec) {
    return TakeValue(Scalar{.kind = Kind::kInt64, .i = i}, ec);
  }
  bool on_uint64(std::uint64_t u, boost::json::string_view, error_code& ec) {
    return TakeValue(Scalar{.kind = Kind::kUint64, .u = u}, ec);
  }
  bool on_double(double d, boost::json::string_view, error_code& ec) {
    return TakeValue(Scalar{.kind = Kind::kDouble, .d = d}, ec);
  }
  bool on_bool(bool b, error_code& ec) { return TakeValue(Scalar{.kind = Kind::kBool, .b = b}, ec); }
  bool on_null(error_code& ec) { return TakeValue(Scalar{}, ec); }

  // Comments are refused by the parse options; nothing to keep.
  bool on_comment_part(boost::json::string_view, error_code&) { return true; }
  bool on_comment(boost::json::string_view, error_code&) { return true; }

 private:
  // A text that came in pieces is gathered in `parts`; one that came whole
  // is used where it lies.
  static std::string_view Whole(std::string& parts, boost::json::string_view last) {
    // For a key split as "na" and "me", `parts` holds "na" and the result is a view of "name"
    // inside it. The view ends with the next change to `parts`.
    if (parts.empty()) return {last.data(), last.size()};
    return parts.append(last.data(), last.size());
  }

  // The frame whose slot the value now arriving goes to.
  Frame& Current() {
    Frame& f = frames_.back();
    // For an array this appends a new element, so it must run exactly once per arriving value,
    // null included: [null, 1] read into a list of int gives 0, 1.
    if (f.ops != nullptr && f.ops->element != nullptr) f.ops->element(f);
    return f;
  }

  bool TakeValue(const Scalar& s, error_code& ec) {
    Frame& f = Current();
    if (f.slot == nullptr) return true;
    return f.slotOps->scalar(f.slot, s) || GiveUp(ec);
  }

  bool OpenValue(bool object, error_code& ec) {
    Frame& f = Current();
    if (f.slot == nullptr) {
      // The blank frame is still needed, so that the matching end event has something to pop.
      frames_.push_back(Frame{});  // skipped with everything inside it
      return true;
    }
    // Read before the push: the new frame goes into the same list.
    void* slot = f.slot;
    const ValueOps* ops = f.slotOps;
    return ops->open(frames_, slot, object) || GiveUp(ec);
  }

  // Each successful open pushes exactly one frame, so one pop returns to the parent container.
  bool Close() {
    frames_.pop_back();
    return true;
  }

  // The parser expects an error code whenever a handler answers false. Which code it is does not
  // matter, as Write reports only success or failure.
  static bool GiveUp(error_code& ec) {
    ec = boost::json::error::exception;
    return false;
  }

  std::vector<Frame> frames_;
  std::string key_;
  std::string text_;
};

}  // namespace

struct Decoder::Parser {
  Parser(void* target, const ValueOps* ops) : parser(Options(), target, ops) {}
  static boost::json::parse_options Options() {
    boost::json::parse_options options;
    options.max_depth = kMaxDepth;
    return options;
  }
  boost::json::basic_parser<Handler> parser;
};

Decoder::Decoder(void* target, const ValueOps* ops) : parser_(std::make_unique<Parser>(target, ops)) {}
// Defined here because destroying the unique_ptr needs the complete Parser type.
Decoder::~Decoder() = default;

bool Decoder::Write(std::string_view piece, bool more) {
  if (failed_) return false;
  error_code ec;
  // The parser can stop at the end of the document without an error: for {}x it uses 2 of 3 bytes,
  // so the count has to be compared as well.
  const std::size_t used = parser_->parser.write_some(more, piece.data(), piece.size(), ec);
  // Text left after the document is an error the DOM reports.
  failed_ = ec.failed() || used != piece.size();
  return !failed_;
}

bool Decoder::Feed(std::string_view piece) { return Write(piece, true); }
// The empty last piece tells the parser that no more text comes. A document cut short then fails,
// and a bare number such as 12, which could have gone on as 123, is delivered only now.
bool Decoder::Finish() { return Write({}, false); }

bool Run(std::string_view text, void* target, const ValueOps* ops) { return Decoder(target, ops).Write(text, false); }

}  // namespace veltra::json::stream
