// --plot's picture, drawn by the drawing program velkid-plot (cli/plot_program.cpp), which
// velkid-cli runs only for --plot: velkid-cli itself needs no Qt and starts like a command-line
// tool. The program stands at a fixed place relative to velkid-cli's own file, as installed
// (/usr/bin/velkid-cli -> /usr/libexec/velkid/velkid-plot) and in the build folder
// (build/cli/velkid-cli -> build/libexec/velkid/velkid-plot); it is never looked for on PATH or
// in the current folder.
#pragma once

#include <string>

#include "output/plot_request.h"

namespace velkid {

struct PlotDrawing {
  enum class Outcome {
    kDrawn,     // the picture is in `picture`
    kNotDrawn,  // the program could not make the picture: a write error, as a failed save
    kFailed,    // the program could not be run, ended abnormally or knows no such format:
                // `problem` says which
  };
  Outcome outcome = Outcome::kFailed;
  std::string picture;
  std::string problem;
};

// The drawing program's file: the folder of this program's own file (/proc/self/exe) and the
// installed path from velkid-cli's folder to it. Empty, with the reason in `problem`, when this
// program cannot learn where it lies.
std::string PlotProgramPath(std::string& problem);

// Runs the drawing program on the request and collects the picture it writes.
PlotDrawing DrawPlot(const PlotRequest& request);

}  // namespace velkid
