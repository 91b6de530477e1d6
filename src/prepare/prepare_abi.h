/* The one door into the tool's private sound library, prepare.so: the only code that links the
 * sound file and resampling libraries, loaded with dlopen by --prepare alone, so that every other
 * start pays for neither. Plain C types only: the tool and the library are built together, but
 * the version in the entry point's name keeps a stale library from being misread. */
#ifndef TONEROM_PREPARE_ABI_H
#define TONEROM_PREPARE_ABI_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define TONEROM_PREPARE_ENTRY "toneromPrepareV1"

enum {
  ToneromPrepareText = 128, /* room of every text field, the final NUL included */
  ToneromPrepareMinRate = 1000,
  ToneromPrepareMaxRate = 96000,
  ToneromPrepareDefaultRate = 8000
};

struct ToneromPrepareRequest {
  uint32_t size; /* sizeof(struct ToneromPrepareRequest) */
  const char* source;
  uint32_t rate;          /* samples per second; 0: the default */
  int32_t normalize;      /* nonzero: the peak is brought to full scale */
  unsigned char* samples; /* receives the 8-bit unsigned samples */
  uint32_t capacity;      /* how many fit; a longer sound is cut with a fade */
};

struct ToneromPrepareOutcome {
  uint32_t size; /* sizeof(struct ToneromPrepareOutcome), set by the caller */

  /* The source. */
  char container[ToneromPrepareText]; /* "WAV" */
  char encoding[ToneromPrepareText];  /* "Signed 16 bit PCM" */
  uint32_t channels;
  uint32_t sourceRate;
  int64_t sourceFrames; /* as the file tells, exact where nothing was cut */

  /* What was made. */
  uint32_t rate;
  uint32_t samples;
  uint64_t clipped;  /* samples beyond full scale before the dither */
  int32_t copied;    /* 8-bit unsigned mono at its own rate: the bytes as they were */
  int32_t cut;       /* longer than the capacity: the end faded */
  double gain;       /* applied by normalize; 1 otherwise */
  uint32_t fullRate; /* with cut: the highest rate that keeps the whole sound, 0 if none */

  /* When the entry point returns nonzero: why, without the file's name. */
  char error[2 * ToneromPrepareText];
};

/* Decodes `request->source` into `request->samples`; writes no file. 0 on success. */
typedef int (*ToneromPrepareFn)(const struct ToneromPrepareRequest* request,
                                struct ToneromPrepareOutcome* outcome);

#ifdef __cplusplus
}
#endif

#endif
