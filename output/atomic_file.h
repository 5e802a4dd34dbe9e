// Writing a whole file so that it is either complete or not there: the one way Velkid replaces a
// file (the listing, the chart picture).
#pragma once

#include <string>
#include <string_view>

namespace velkid {

// Writes the bytes to the file (name in UTF-8) atomically: the file is replaced only after a
// complete write. Throws
//   Error("ファイル <name> を作成できません") when the file cannot be created,
//   Error("ストリームへの書き込みエラー") when writing fails;
// in both cases an existing file keeps its content and no temporary file stays behind. The
// target must be a regular file the user may write, or not exist yet (a symbolic link is written
// through to its target); the folder must allow a new file in it.
void WriteFileAtomically(const std::string& fileName, std::string_view bytes);

// The system calls of a save whose failure no real file can be made to show on demand, in one
// table that tests replace (and restore) to make them fail; the system's own otherwise.
struct SaveSystemCalls {
  int (*fsync)(int fd);
};
SaveSystemCalls& SaveSystemCallsInUse();

}  // namespace velkid
