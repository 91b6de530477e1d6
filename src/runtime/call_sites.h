// Where a failing operation was called from, shown in the fatal error report as "XXXX:XXXX".
// Every call that can end the run names its place from this one list, at the call. The values
// are fixed: they never move with edits, builds or compilers, and a value once shown to a user
// is never given to another place.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace tonerom {

// The one list: each place with its value, written here only. SITE(name, value).
#define TONEROM_CALL_SITES(SITE)                                                               \
  SITE(OpenInput, 0x0B40)            /* the run opens "working.wav" */                         \
  SITE(AskLow, 0x0C16)               /* the "low = " prompt */                                 \
  SITE(AskHigh, 0x0C5A)              /* the "high = " prompt */                                \
  SITE(CreateListing, 0x0D08)        /* a block listing is created */                          \
  SITE(WriteOriginLine, 0x0D2E)      /* its "  ORG 0000H" */                                   \
  SITE(ReadSample, 0x0D71)           /* a byte of the input */                                 \
  SITE(WriteDataLine, 0x0DA3)        /* a DB line */                                           \
  SITE(WriteEndLine, 0x0DE9)         /* its "  END" */                                         \
  SITE(CloseListing, 0x0E0C)         /* the listing closed after its block */                  \
  SITE(CreateImage, 0x0E14)          /* an image's temporary is created (--bin, --hex) */      \
  SITE(WriteImage, 0x0E1C)           /* its bytes written */                                   \
  SITE(CloseImage, 0x0E24)           /* and closed */                                          \
  SITE(CheckImage, 0x0E2A)           /* an image's name looked at before the set is written */ \
  SITE(SyncImages, 0x0E2C)           /* the temporaries made durable together */               \
  SITE(RenameImage, 0x0E2E)          /* a temporary renamed over its image's name */           \
  SITE(SyncDirectory, 0x0E30)        /* the directory synced after the renames */              \
  SITE(ProgressLine, 0x0E35)         /* "block  N  finished" */                                \
  SITE(CloseListingAtEnding, 0x0F12) /* the ending closes a listing still open */              \
  SITE(CloseInputAtEnding, 0x0F3C)   /* the ending closes the input */                         \
  SITE(LockDirectory, 0x0B62)        /* the run locks its directory against a second run */    \
  SITE(RunOutOfMemory, 0x0F70)       /* an allocation of the run's work found no memory */

enum class Site : std::uint16_t {
#define TONEROM_SITE_ENUMERATOR(name, value) name = (value),
  TONEROM_CALL_SITES(TONEROM_SITE_ENUMERATOR)
#undef TONEROM_SITE_ENUMERATOR
};

// Every place, in the order of the list.
inline constexpr std::array kSites = {
#define TONEROM_SITE_ELEMENT(name, value) Site::name,
    TONEROM_CALL_SITES(TONEROM_SITE_ELEMENT)
#undef TONEROM_SITE_ELEMENT
};

namespace detail {
constexpr bool sitesDistinct() {
  for (std::size_t i = 0; i < kSites.size(); ++i) {
    for (std::size_t j = i + 1; j < kSites.size(); ++j) {
      if (kSites[i] == kSites[j]) return false;
    }
  }
  return true;
}
}  // namespace detail
static_assert(detail::sitesDistinct(), "two places of the program share a call-site value");

// The first value of every address: one for the whole program.
inline constexpr std::uint16_t kSiteSegment = 0x95A8;

// "95A8:0B40".
std::string callSiteText(Site site);

}  // namespace tonerom
