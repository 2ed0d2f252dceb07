#pragma once
// The project's JSON writer: compact or indented (two spaces, "key": value,
// no final line break), texts escaped with <, > and & as \u003c, \u003e,
// \u0026, numbers in shortest form. Non-finite numbers make the whole output
// invalid; callers check Ok() before taking the text.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace veltra::json {

class Writer {
 public:
  explicit Writer(bool indented = false) : indented_(indented) {}

  void BeginObject();
  void EndObject();
  void BeginArray();
  void EndArray();
  void Key(std::string_view key);

  void Null();
  void Bool(bool value);
  void Int(std::int64_t value);
  void Uint(std::uint64_t value);
  void Double(double value);
  void Float(float value);
  void String(std::string_view value);
  // Text that already is one encoded JSON value, written as it stands.
  void Raw(std::string_view encoded);

  // False once a value could not be written (NaN or infinity).
  bool Ok() const { return ok_; }
  std::string& Text() { return out_; }

 private:
  void BeforeValue();
  void NewLine();

  std::string out_;
  // One entry per open container: how many members it has so far.
  std::vector<std::uint32_t> counts_;
  bool indented_;
  bool afterKey_ = false;
  bool ok_ = true;
};

// Appends the quoted, escaped form of a text to out.
void AppendQuoted(std::string& out, std::string_view text);

}  // namespace veltra::json
