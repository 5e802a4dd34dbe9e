// The main window's logic without any screen: it owns the window's working fields (FileName and
// the 26 doubles of CellFields, all zero at creation) and performs START, CLEAR and the writing
// half of Save As, talking to the screen only through a Form1View.
#pragma once

#include <memory>
#include <string>

#include "app/form1_view.h"
#include "model/cell_fields.h"
#include "model/scanner.h"

namespace velkid {

class Form1Core {
 public:
  explicit Form1Core(Form1View& view, ScanMethod method = ScanMethod::kFast);
  Form1Core(Form1View& view, std::unique_ptr<Scanner> scanner);

  // The working fields as the last command left them (a failing step's stores included).
  const CellFields& Fields() const { return fields_; }

  std::string FileName;  // name chosen in the last completed Save As

  // START: read and validate the parameters, sweep, figures. Errors end it with the error
  // report; whatever it changed before stays changed.
  void Button1Click();
  // CLEAR: empties the plot, the nine result boxes and the listing; no field changes.
  void Button2Click();
  // Save As once the dialog has answered with a name: FileName := name, then write the listing.
  void SaveAs(const std::string& fileName);

  // Whether the last START took all seven parameter texts (else its fields mix two runs).
  bool ParametersConverted() const { return parametersConverted_; }

 private:
  void Start();

  CellFields fields_;
  Form1View& view_;
  std::unique_ptr<Scanner> scanner_;
  bool parametersConverted_ = false;
};

}  // namespace velkid
