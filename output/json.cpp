/*
 * Builds a JSON tree and turns it into text. Set, Find and Append work on the alternative the
 * value already holds, and std::get throws std::bad_variant_access when it holds another one. Text
 * and LineText both run the recursive Write, which appends to one shared string and differs
 * between them only by the starting depth. Strings and member names pass through JsonString,
 * numbers through JsonNumber.
 */
#include "output/json.h"

#include <charconv>
#include <cmath>
#include <stdexcept>

#include "output/utf8.h"

namespace velkid {

JsonValue& JsonValue::Set(std::string_view name, JsonValue value) {
  Members& members = std::get<Members>(value_);
  for (Member& member : members) {
    if (member.first == name) {
      member.second = std::move(value);
      return *this;
    }
  }
  members.emplace_back(std::string(name), std::move(value));
  return *this;
}

// A linear search in insertion order. The pointer goes into the member vector, so a later Set that
// adds a member may reallocate and leave it dangling.
const JsonValue* JsonValue::Find(std::string_view name) const {
  for (const Member& member : std::get<Members>(value_))
    if (member.first == name) return &member.second;
  return nullptr;
}

JsonValue& JsonValue::Append(JsonValue value) {
  std::get<Array>(value_).push_back(std::move(value));
  return *this;
}

std::string JsonValue::Text() const {
  std::string out;
  Write(out, 0);
  return out;
}

std::string JsonValue::LineText() const {
  std::string out;
  Write(out, -1);
  return out;
}

void JsonValue::Write(std::string& out, int depth) const {
  if (std::holds_alternative<std::nullptr_t>(value_)) {
    out += "null";
  } else if (const bool* flag = std::get_if<bool>(&value_)) {
    out += *flag ? "true" : "false";
  } else if (const double* number = std::get_if<double>(&value_)) {
    out += JsonNumber(*number);
  } else if (const std::string* text = std::get_if<std::string>(&value_)) {
    out += JsonString(*text);
  } else {
    const bool isObject = IsObject();
    const std::size_t count = isObject ? ObjectMembers().size() : ArrayElements().size();
    // depth < 0: everything on one line.
    bool flat = true;
    // Looks for the first element that is itself an array or object; one is enough to break the
    // lines. {"a": 1, "b": [1, 2]} at depth 0 puts a and b on their own lines, while [1, 2] stays
    // on one.
    for (std::size_t i = 0; i < count && flat && depth >= 0; ++i)
      flat = (isObject ? ObjectMembers()[i].second : ArrayElements()[i]).IsScalar();
    const std::string indent(depth < 0 ? 0 : 2 * (depth + 1), ' ');
    // A negative depth is handed down unchanged, so nested values stay on the same line too.
    const int inner = depth < 0 ? -1 : depth + 1;
    out += isObject ? '{' : '[';
    for (std::size_t i = 0; i < count; ++i) {
      if (i > 0) out += flat ? ", " : ",";
      if (!flat) out += '\n' + indent;
      if (isObject) {
        out += JsonString(ObjectMembers()[i].first);
        out += ": ";
        ObjectMembers()[i].second.Write(out, inner);
      } else {
        ArrayElements()[i].Write(out, inner);
      }
    }
    if (!flat && count > 0) out += '\n' + std::string(2 * depth, ' ');
    out += isObject ? '}' : ']';
  }
}

std::string JsonString(std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out = "\"";
  out.reserve(text.size() + 2);
  for (std::size_t i = 0; i < text.size();) {
    const auto byte = static_cast<unsigned char>(text[i]);
    const std::size_t length = Utf8SequenceLength(text.data() + i, text.size() - i);
    if (length == 0) {
      out += "\xEF\xBF\xBD";  // U+FFFD REPLACEMENT CHARACTER
      // Only the one bad byte is skipped, so a well-formed character right after it is still kept.
      ++i;
      continue;
    }
    if (length > 1) {
      out.append(text.data() + i, length);
    } else if (byte == '"' || byte == '\\') {
      out += '\\';
      out += static_cast<char>(byte);
    } else if (byte == '\n') {
      out += "\\n";
    } else if (byte == '\r') {
      out += "\\r";
    } else if (byte == '\t') {
      out += "\\t";
    } else if (byte == '\b') {
      out += "\\b";
    } else if (byte == '\f') {
      out += "\\f";
    } else if (byte < 0x20 || byte == 0x7F) {
      out += "\\u00";
      out += kHex[byte >> 4];
      out += kHex[byte & 0xF];
    } else {
      out += static_cast<char>(byte);
    }
    i += length;
  }
  out += '"';
  return out;
}

std::string JsonNumber(double value) {
  if (!std::isfinite(value)) return "null";
  char buffer[32];
  // Without a precision argument to_chars picks the shortest round-trip form, whatever the locale.
  // It writes no terminating NUL, hence the string built from the range.
  const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
  if (error != std::errc()) throw std::logic_error("a double's shortest text exceeds 32 bytes");
  return std::string(buffer, end);
}

}  // namespace velkid
