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
    kFailed,    // the program could not be run, ended abnormally, knows no such format, ran
                // out of time or room, or handed back no picture of the format: `problem` says
                // which
  };
  Outcome outcome = Outcome::kFailed;
  std::string picture;
  std::string problem;
};

// The drawing program's file: the folder of this program's own file (/proc/self/exe) and the
// installed path from velkid-cli's folder to it. Empty, with the reason in `problem`, when this
// program cannot learn where it lies.
std::string PlotProgramPath(std::string& problem);

// Runs the drawing program on the request and collects the picture it writes, within bounds:
// the program has 30 s (the largest picture takes under a second) and may hand back at most
// MaxPlotPictureBytes(request) (plot_request.h); past either it is ended with its whole process
// group, and the drawing fails. The picture is taken once the program has ended, whatever it
// left holding its output, and only when its bytes are a file of the format asked for
// (CheckPictureBytes, chart_image_format.h). The ending signals that reach velkid-cli meanwhile
// end the program's group too.
PlotDrawing DrawPlot(const PlotRequest& request);

}  // namespace velkid
