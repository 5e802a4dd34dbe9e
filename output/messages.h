// The messages Velkid shows (UTF-8), and the one kind of error of the output layer, which carries
// its exact message: Save As, the number texts and the pictures raise it.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

#include "model/error.h"
#include "output/wording.h"

namespace velkid {

inline std::string FormatMessage(const char* pattern, const std::string& text);

class Error : public std::runtime_error {
 public:
  explicit Error(const std::string& message) : std::runtime_error(message), message_(message) {}
  // A message of a pattern below with its "%s" filled in: the window words the pattern in its
  // language and fills in the same text.
  Error(const char* pattern, const std::string& text) : Error(FormatMessage(pattern, text)) {
    pattern_ = pattern;
    text_ = text;
  }
  // The whole message, NUL characters of a quoted text included (what() stops at the first).
  const std::string& message() const { return message_; }
  // The message in the language of the face (output/wording.h).
  std::string WordedMessage() const {
    return pattern_ != nullptr ? FormatMessage(Word(kMessagesContext, pattern_).c_str(), text_)
                               : Word(kMessagesContext, message_.c_str());
  }

 private:
  std::string message_;
  const char* pattern_ = nullptr;
  std::string text_;
};

// Messages of the computation.
inline constexpr char kMsgNotAFloat[] =
    VELKID_TEXT("Messages", "'%s' は浮動小数点数ではありません");
inline constexpr char kMsgOverflow[] = VELKID_TEXT("Messages", "浮動小数点数のオーバーフロー");
inline constexpr char kMsgZeroDivide[] = VELKID_TEXT("Messages", "0 による浮動小数点数除算");
inline constexpr char kMsgInvalid[] = VELKID_TEXT("Messages", "不正な浮動小数点数演算命令");
// The program's own refusal of parameter values (a plain message box, not an error).
inline constexpr char kMsgCannotCompute[] =
    VELKID_TEXT("Messages", "計算できません。パラメータを設定し直して下さい。");
// Messages of Save As.
inline constexpr char kMsgCannotCreate[] = VELKID_TEXT("Messages", "ファイル %s を作成できません");
inline constexpr char kMsgWriteError[] = VELKID_TEXT("Messages", "ストリームへの書き込みエラー");
// A picture name whose extension names an image format that can be read but not written.
inline constexpr char kMsgPictureFormatNotWritable[] = VELKID_TEXT(
    "Messages", "%s 形式の画像は保存できません. 保存できる形式は png, jpg, svg などです");
// Messages of the number texts.
inline constexpr char kMsgPatternTooLong[] = VELKID_TEXT("Messages", "書式文字列が長すぎます");
// The run time's exp overflow report ("%s: %s error" filled with "exp" and "OVERFLOW").
inline constexpr char kMsgExpOverflow[] = "exp: OVERFLOW error";

// The message of a trapping condition.
constexpr const char* FpErrorMessage(FpErrorKind kind) {
  switch (kind) {
    case FpErrorKind::kInvalid:
      return kMsgInvalid;
    case FpErrorKind::kZeroDivide:
      return kMsgZeroDivide;
    case FpErrorKind::kOverflow:
      break;
  }
  return kMsgOverflow;
}

// Replaces the first "%s" of a message with the given text, unchanged.
// Built by appending the three pieces: std::string::replace here makes GCC 12 at -O2 warn of a
// memcpy overlap (-Wrestrict) that cannot happen, and appending copies the text only once.
inline std::string FormatMessage(const char* pattern, const std::string& text) {
  const std::string_view whole(pattern);
  const std::size_t at = whole.find("%s");
  if (at == std::string_view::npos) return std::string(whole);
  std::string message;
  message.reserve(whole.size() - 2 + text.size());
  message.append(whole.substr(0, at));
  message.append(text);
  message.append(whole.substr(at + 2));
  return message;
}

// The text of the error report: a "." follows the message unless its last character sorts
// at or below "." (a multi-byte character always sorts above it).
inline std::string ErrorReportText(const std::string& message) {
  if (!message.empty()) {
    unsigned char last = static_cast<unsigned char>(message.back());
    if (last < 0x80 && last <= '.') return message;
  }
  return message + ".";
}

// The error report of a trapping condition, worded in the face's language.
inline std::string FpErrorReport(FpErrorKind kind) {
  return ErrorReportText(Word(kMessagesContext, FpErrorMessage(kind)));
}

}  // namespace velkid
