#pragma once

#include <QString>

namespace kelvara::bench {

// One line saying what the figures were measured on: CPU model, cores, build type.
QString machineNote();

// $KELVARA_BUILD_DIR/emulator/kelvara-emulator, or the one of the build tree the benchmark was built in.
QString defaultEmulator();

} // namespace kelvara::bench
