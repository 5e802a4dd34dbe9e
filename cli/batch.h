// The batch protocol of velkid-cli: one command a line on the input, one result line each on the
// output. State carries over from line to line as in one running window.
//
//   start<TAB>S<TAB>Jph<TAB>Rs<TAB>Rsh<TAB>Jo<TAB>n<TAB>T   set Edit1..Edit7, press START
//   clear                                                  press CLEAR
//   save<TAB>PATH                                          Save As answered with PATH
//
// Result: WORD, the nine result texts, the plotted points, the listing lines, then one field per
// message box shown ("error:", "message:" or "exp:" + its text), all TAB-separated. A line that
// is no command gives "bad<TAB>reason" and changes nothing. Blank lines are skipped; a trailing
// CR is dropped.
#pragma once

#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

#include "session/session.h"

namespace velkid {

class BatchSession {
 public:
  explicit BatchSession(ScanMethod method);
  // With a scanner of the caller's (a fuzz target's budgeted one).
  explicit BatchSession(std::unique_ptr<Scanner> scanner);
  // Runs one input line; returns the result line without its line break, or "" for a blank line.
  std::string RunLine(std::string line);

 private:
  // The result line of a command: the display the session shows after it, and the message boxes
  // the command showed, in their order.
  std::string ResultLine(const std::string& word, const std::vector<std::string>& boxes) const;

  Session session_;
};

// The message boxes of a START in the order the window shows them ("exp:", then "error:" or
// "message:" + the text), as the batch protocol and velkid-cli's standard error write them.
std::vector<std::string> StartBoxes(const RunResult& result);

// Reads commands until the end of the input; returns the exit status: 0, or 1 when an answer
// could not be written to the output (no further command is read then).
int RunBatch(std::istream& in, std::ostream& out, ScanMethod method);

}  // namespace velkid
