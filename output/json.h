// JSON values and their text: the one writer of velkid-cli's machine-readable output.
//
// An object keeps its members in the order they were set, so the text comes out the same every
// time; adding a member to a document is one Set call:
//   JsonValue run = JsonValue::Object();
//   run.Set("exact", JsonValue::Object().Set("Voc", 0.6563));
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace velkid {

class JsonValue {
 public:
  using Array = std::vector<JsonValue>;
  using Member = std::pair<std::string, JsonValue>;
  using Members = std::vector<Member>;

  JsonValue() : value_(nullptr) {}  // null
  JsonValue(std::nullptr_t) : value_(nullptr) {}
  JsonValue(bool value) : value_(value) {}
  JsonValue(double value) : value_(value) {}
  JsonValue(int value) : value_(static_cast<double>(value)) {}
  JsonValue(std::string value) : value_(std::move(value)) {}
  JsonValue(std::string_view value) : value_(std::string(value)) {}
  JsonValue(const char* value) : value_(std::string(value)) {}

  static JsonValue Object() { return JsonValue(Members{}); }
  static JsonValue MakeArray() { return JsonValue(Array{}); }

  // Object: sets the member, replacing one of the same name in its place or adding it last.
  JsonValue& Set(std::string_view name, JsonValue value);
  // Object: the member's value, or nullptr when there is none.
  const JsonValue* Find(std::string_view name) const;
  // Array: adds an element at the end.
  JsonValue& Append(JsonValue value);

  bool IsObject() const { return std::holds_alternative<Members>(value_); }
  bool IsArray() const { return std::holds_alternative<Array>(value_); }
  const Members& ObjectMembers() const { return std::get<Members>(value_); }
  const Array& ArrayElements() const { return std::get<Array>(value_); }

  // The JSON text. An array or object whose elements are all scalars (or that is empty) is
  // written on one line, any other one element per line indented by two blanks; no final line
  // break. Numbers are the shortest text that reads back as the same double
  // (-0.00500304000002968, 1.59594559789866e-16); a non-finite number, which JSON lacks, is
  // written as null.
  std::string Text() const;
  // The same on one line, as JSON Lines takes it: {"a": [1, 2], "b": {"c": null}}.
  std::string LineText() const;

 private:
  explicit JsonValue(Members members) : value_(std::move(members)) {}
  explicit JsonValue(Array elements) : value_(std::move(elements)) {}
  void Write(std::string& out, int depth) const;
  bool IsScalar() const { return !IsObject() && !IsArray(); }

  std::variant<std::nullptr_t, bool, double, std::string, Array, Members> value_;
};

// A JSON string literal, quotes included, for text that should be UTF-8 but may not be (a
// message quotes what the user typed): '"', '\\' and every control character are escaped (\n,
// \t, ... and \u0000 for NUL), and each byte that does not start a well-formed UTF-8 sequence
// becomes U+FFFD, so the result is always valid JSON in valid UTF-8:
//   JsonString("a\"b")      -> "\"a\\\"b\""
//   JsonString({"\0\x1f", 2}) -> "\"\\u0000\\u001f\""
//   JsonString("1\xFF")     -> "\"1\xEF\xBF\xBD\""
std::string JsonString(std::string_view text);

// The shortest text of a finite double that reads back as the same double, "null" otherwise.
std::string JsonNumber(double value);

}  // namespace velkid
