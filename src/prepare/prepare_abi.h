/* The one door into the tool's private sound library, prepare.so: the only code that links the
 * sound file and resampling libraries, loaded by --prepare alone, in a child process of its
 * own, so that every other start pays for neither and a fault in a decoder ends only that
 * child. Plain C types only: the tool and the library are built together, but the version in
 * the entry point's name keeps a stale library from being misread, and the tool checks every
 * field it is handed back before it uses one. */
#ifndef TONEROM_PREPARE_ABI_H
#define TONEROM_PREPARE_ABI_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define TONEROM_PREPARE_ENTRY "toneromPrepareV2"

enum {
  ToneromPrepareText = 128, /* room of every text field, the final NUL included */
  ToneromPrepareMinRate = 1000,
  ToneromPrepareMaxRate = 96000,
  ToneromPrepareDefaultRate = 8000,
  /* The most a source may claim: more than any sound board's source needs, and the bound of
   * what a decoding can be held to */
  ToneromPrepareMaxChannels = 256,
  ToneromPrepareMaxSourceRate = 768000,
  /* As the rate asked: the one at which the whole sound just fits, from the frames decoded */
  ToneromPrepareFillRate = 1
};

/* The most input samples (channels x frames) a decoding may read. */
#define TONEROM_PREPARE_MAX_INPUT_SAMPLES (UINT64_C(1) << 31)

/* The bytes written to the notice: the module's, once the source's header is read and
 * `inputSamples` set; the caller's, once the outcome is complete. */
enum { ToneromPrepareDone = 1, ToneromPrepareHeaderRead = 2 };

/* How the level is set. */
enum {
  ToneromLevelFullScale = 0, /* the peak brought to full scale, with a gain of at most +40 dB */
  ToneromLevelKeep = 1,      /* the source's own level */
  ToneromLevelGain = 2,      /* the gain asked for */
  ToneromPrepareMaxGainDb = 40,
  ToneromPrepareMinGainDb = -60
};

/* The gate, the RC make-up and the limiter. */
enum {
  ToneromGateDefaultDb = -66, /* dBFS of the output, by peak sample value */
  ToneromGateMinDb = -90,
  ToneromGateMaxDb = -40,
  ToneromGateShortestMs = 150, /* no piece of exact silence shorter */
  ToneromRcMinHz = 300,
  ToneromRcMaxHz = 43200,
  ToneromRcMostLiftDb = 12,
  ToneromLimitMinDb = 1,
  ToneromLimitMaxDb = 12
};

/* Where the caller puts the source and the notice before it calls the entry point: the filter
 * that shuts the child in is made for these numbers when the module is compiled. */
enum { ToneromPrepareSourceDescriptor = 3, ToneromPrepareNoticeDescriptor = 4 };

struct ToneromPrepareRequest {
  uint32_t size;          /* sizeof(struct ToneromPrepareRequest) */
  int32_t source;         /* ToneromPrepareSourceDescriptor, read from where it stands */
  int32_t parent;         /* the process that waits for this one: it ends with that one */
  int32_t notice;         /* ToneromPrepareNoticeDescriptor, for the words on it; -1: none */
  uint32_t rate;          /* samples per second; 0: the default; or ToneromPrepareFillRate */
  int32_t normalize;      /* nonzero: the level asked for by name, so a copy is processed */
  unsigned char* samples; /* receives the 8-bit unsigned samples */
  uint32_t capacity;      /* how many fit; a longer sound is cut with a fade */

  /* The sound road. */
  int32_t level;    /* ToneromLevelFullScale, ToneromLevelKeep or ToneromLevelGain */
  double gainDb;    /* with ToneromLevelGain */
  uint32_t channel; /* 1-based: that channel alone in place of the mix; 0: the mix */
  int32_t holdEq;   /* nonzero: make up for the droop of a DAC that holds each sample */
  int32_t gateOff;  /* nonzero: the dither kept everywhere, no exact silence made */
  double gateDb;    /* the gate's threshold, dBFS of the output; 0: ToneromGateDefaultDb */
  uint32_t rcHz;    /* the corner of an RC low-pass after the DAC to make up, with the hold; 0 */
  double limitDb;   /* dB driven into the limiter after the level; 0: no limiter */
};

struct ToneromPrepareOutcome {
  uint32_t size; /* sizeof(struct ToneromPrepareOutcome), set by the caller */

  /* The source. */
  char container[ToneromPrepareText]; /* "WAV" */
  char encoding[ToneromPrepareText];  /* "Signed 16 bit PCM" */
  uint32_t channels;
  uint32_t sourceRate;
  int64_t sourceFrames;    /* decoded where the end was read; -1: unknown */
  int32_t lengthAtLeast;   /* nonzero: a stream whose end was not read; sourceFrames so far */
  int64_t announcedFrames; /* the header's length when the source ended before it, else 0 */
  /* At most TONEROM_PREPARE_MAX_INPUT_SAMPLES: what the decoding reads at most (channels x
   * the lesser of the length and what the capacity takes at the output rate), from the header */
  uint64_t inputSamples;

  /* What was made. */
  uint32_t rate;
  uint32_t samples;
  uint64_t clipped;  /* samples more than half a step beyond full scale before the dither */
  int32_t copied;    /* 8-bit unsigned mono at its own rate: the bytes as they were */
  int32_t cut;       /* longer than the capacity: the end faded */
  double gain;       /* applied before the dither; 1 for a copy */
  uint32_t fullRate; /* the highest rate that keeps the whole sound, 0 if none or unknown */

  /* The sound road; none of it with copied. */
  double gainDb;        /* the gain in dB */
  int32_t gainCapped;   /* the level's gain stopped at ToneromPrepareMaxGainDb */
  double highestOverDb; /* with clipped: the highest of those samples, dB above full scale */
  double mixDb;         /* RMS of the signal taken (the mix or the channel), dB full scale */
  double channelsDb;    /* root of the mean of the channels' squared RMS, dB full scale */
  double unrelatedDb;   /* the mix unrelated channels of their levels would give, dB full scale */
  int32_t cancels;      /* the mix lies 10 dB or more below unrelatedDb */
  uint32_t loudest;     /* the loudest channel, 1-based (the first of equals); 0 for one */
  double loudestDb;     /* its RMS level, dB full scale */
  uint32_t channel;     /* the channel taken alone, 1-based; 0: the mix */
  int32_t holdEq;       /* the hold correction was applied */
  uint64_t silenced;    /* samples the gate made exact silence */
  uint32_t pieces;      /* the pieces of them, each ToneromGateShortestMs or longer */
  int32_t gateOff;      /* the gate was off as asked */
  double gateDb;        /* the gate's threshold applied */
  uint32_t rcHz;        /* the RC made up, with the hold; 0 */
  uint32_t rcFlatHz;    /* through the hold and that RC, flat within 0.5 dB up to here */
  double limitDb;       /* driven into the limiter; 0 */
  double limitLu;       /* the loudness it gave, LU against the same road without it */

  /* When the entry point returns nonzero: why, without the file's name. */
  char error[2 * ToneromPrepareText];
};

/* Shuts the calling process in (every descriptor but `request->source`, `request->notice`
 * and 2 closed, 2 on /dev/null, limits on memory and time, no system call that opens, sends
 * or starts anything; writes to the notice only), then decodes the source into
 * `request->samples`, writing ToneromPrepareHeaderRead to the notice once its header is
 * read and within the bounds above; a source beyond them is refused before its data is read. Called
 * in a child made for it alone, which ends after it. 0 on success; a source or a notice on
 * another descriptor than its own is refused. */
typedef int (*ToneromPrepareFn)(const struct ToneromPrepareRequest* request,
                                struct ToneromPrepareOutcome* outcome);

#ifdef __cplusplus
}
#endif

#endif
