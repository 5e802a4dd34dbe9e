// The seven cell parameters carried together keep START's order of Edit1..Edit7 (kParameters)
// both ways between them and the window's working fields.
#include "model/parameters/cell_parameters.h"

#include <gtest/gtest.h>

#include "model/scan/run.h"

namespace velkid {
namespace {

TEST(CellParameters, KeepTheOrderOfTheParameterBoxes) {
  CellFields fields;
  for (int i = 0; i < kParameterCount; ++i) fields.*kParameters[i] = 10.0 + i;
  fields.V = -1.0;  // not one of the seven
  const CellParameters parameters = ParametersOf(fields);
  const CellFields back = FieldsOf(parameters);
  for (int i = 0; i < kParameterCount; ++i) {
    EXPECT_EQ(parameters.Values()[static_cast<std::size_t>(i)], 10.0 + i) << "Edit" << i + 1;
    EXPECT_EQ(back.*kParameters[i], 10.0 + i) << "Edit" << i + 1;
  }
  EXPECT_EQ(back.V, 0.0);  // every other field as in a freshly created window
}

}  // namespace
}  // namespace velkid
