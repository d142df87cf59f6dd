// SPDX-License-Identifier: GPL-3.0-or-later
#include "prepare/prepare_options.h"

#include "wav/wav_check.h"

namespace prepare {

std::vector<int> ratesOf(wav::VideoStandard standard) {
  if (standard == wav::VideoStandard::Ntsc) return {wav::NtscRate15734, wav::NtscRate7867};
  return {wav::PalRate15638, wav::PalRate11728, wav::PalRate7819, wav::PalRate5864};
}

bool allowsStereo(int rate) {
  return rate != wav::PalRate15638 && rate != wav::NtscRate15734;
}

}  // namespace prepare
