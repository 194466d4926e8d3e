#ifndef QWTTAV_P_H
#define QWTTAV_P_H

// Constants and helpers shared by the files that make up QwtTAV; not part of its interface.

#include <QtGlobal>

namespace qwttav {

constexpr uchar kNoChannel = 255; // channel argument meaning "the instrument's main channel"

} // namespace qwttav

#endif // QWTTAV_P_H
