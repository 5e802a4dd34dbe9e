// The application icon: a 32 × 32 picture of a solar cell under the sun with a red I-V curve,
// drawn in the 16 standard colours (plus transparency), no anti-aliasing.
#pragma once

#include <QImage>

namespace velkid {

QImage ApplicationIconImage();

}  // namespace velkid
