#pragma once

#include <QString>

namespace kelvara::bench {

// One line saying what the figures were measured on: CPU model, cores, build type.
QString machineNote();

} // namespace kelvara::bench
