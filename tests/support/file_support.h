// Small helpers of the tests that save real files.
#pragma once

#include <langinfo.h>
#include <locale.h>
#include <signal.h>
#include <sys/resource.h>

#include <fstream>
#include <functional>
#include <sstream>
#include <string>

namespace velkid {

// The whole content of a file ("" when it cannot be read).
inline std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// Writes a file with exactly these bytes.
inline void WriteBytesForTest(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// The character set of the environment's locale, which decides how a listing is encoded.
inline std::string EnvironmentCodeset() {
  locale_t ctype = newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(0));
  if (ctype == static_cast<locale_t>(0)) return "ANSI_X3.4-1968";
  std::string codeset = nl_langinfo_l(CODESET, ctype);
  freelocale(ctype);
  return codeset;
}

// Runs `write` under a file size limit of `limitBytes` with SIGXFSZ ignored, so that a write past
// the limit fails as on a full disk, then restores both. False when the limit cannot be set.
inline bool UnderFileSizeLimit(rlim_t limitBytes, const std::function<void()>& write) {
  struct rlimit saved {};
  if (getrlimit(RLIMIT_FSIZE, &saved) != 0) return false;
  struct sigaction ignore {};
  struct sigaction savedAction {};
  ignore.sa_handler = SIG_IGN;
  if (sigaction(SIGXFSZ, &ignore, &savedAction) != 0) return false;
  struct rlimit small = saved;
  small.rlim_cur = limitBytes;
  const bool limited = setrlimit(RLIMIT_FSIZE, &small) == 0;
  if (limited) write();
  setrlimit(RLIMIT_FSIZE, &saved);
  sigaction(SIGXFSZ, &savedAction, nullptr);
  return limited;
}

}  // namespace velkid
