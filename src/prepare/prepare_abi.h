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

#define TONEROM_PREPARE_ENTRY "tonerom_prepare_v1"

enum {
  TONEROM_PREPARE_TEXT = 128, /* room of every text field, the final NUL included */
  TONEROM_PREPARE_MIN_RATE = 1000,
  TONEROM_PREPARE_MAX_RATE = 96000,
  TONEROM_PREPARE_DEFAULT_RATE = 8000
};

struct tonerom_prepare_request {
  uint32_t size; /* sizeof(struct tonerom_prepare_request) */
  const char* source;
  uint32_t rate;          /* samples per second; 0: the default */
  int32_t normalize;      /* nonzero: the peak is brought to full scale */
  unsigned char* samples; /* receives the 8-bit unsigned samples */
  uint32_t capacity;      /* how many fit; a longer sound is cut with a fade */
};

struct tonerom_prepare_outcome {
  uint32_t size; /* sizeof(struct tonerom_prepare_outcome), set by the caller */

  /* The source. */
  char container[TONEROM_PREPARE_TEXT]; /* "WAV (Microsoft)" */
  char encoding[TONEROM_PREPARE_TEXT];  /* "Signed 16 bit PCM" */
  uint32_t channels;
  uint32_t source_rate;
  int64_t source_frames; /* as the file tells, exact where nothing was cut */

  /* What was made. */
  uint32_t rate;
  uint32_t samples;
  uint64_t clipped;   /* samples beyond full scale before the dither */
  int32_t copied;     /* 8-bit unsigned mono at its own rate: the bytes as they were */
  int32_t cut;        /* longer than the capacity: the end faded */
  double gain;        /* applied by normalize; 1 otherwise */
  uint32_t full_rate; /* with cut: the highest rate that keeps the whole sound, 0 if none */

  /* When the entry point returns nonzero: why, without the file's name. */
  char error[2 * TONEROM_PREPARE_TEXT];
};

/* Decodes `request->source` into `request->samples`; writes no file. 0 on success. */
typedef int (*tonerom_prepare_fn)(const struct tonerom_prepare_request* request,
                                  struct tonerom_prepare_outcome* outcome);

#ifdef __cplusplus
}
#endif

#endif
