/*
 * Builds the address part of a report: the program's fixed segment, a colon, then the site's
 * value, in four-digit uppercase hexadecimal.
 */
#include "runtime/call_sites.h"

namespace tonerom {

std::string callSiteText(Site site) {
  constexpr char kDigits[] = "0123456789ABCDEF";
  std::string out;
  for (const std::uint16_t value : {kSiteSegment, static_cast<std::uint16_t>(site)}) {
    if (!out.empty()) out += ':';
    for (int shift = 12; shift >= 0; shift -= 4) out += kDigits[(value >> shift) & 0xF];
  }
  return out;
}

}  // namespace tonerom
