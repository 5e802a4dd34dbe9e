// Well-formed UTF-8, for text that may hold anything a user typed.
#pragma once

#include <cstddef>

namespace velkid {

// Length of the well-formed UTF-8 sequence at the start of `text` (1 to 4), 0 when it is not one
// (stray continuation byte, overlong form, surrogate, beyond U+10FFFF, cut off at the end).
// `available` is at least 1.
std::size_t Utf8SequenceLength(const char* text, std::size_t available);

}  // namespace velkid
