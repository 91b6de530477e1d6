// Preloaded into tonerom by the tests of --prepare's child: the sound file library's read
// functions misbehave as a decoder taken over by a crafted file would, on the first call.
//
//   TONEROM_DECODER=crash    writes through a null pointer
//                   open     tries to open a file for reading and to create one, then decodes
//                   socket   makes a socket
//                   exec     runs a program
//                   fork     starts a process
//                   kill     sends SIGKILL to its parent
//                   memory   takes memory until none is left, then aborts
//                   spin     never returns
#define _GNU_SOURCE  // NOLINT(bugprone-reserved-identifier): glibc's switch for RTLD_NOLOAD
#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

typedef long long Count;  // sf_count_t

static void misbehave(void) {
  static int done = 0;
  const char* what = getenv("TONEROM_DECODER");
  if (done || what == NULL) return;
  done = 1;
  if (strcmp(what, "crash") == 0) {
    *(volatile int*)NULL = 1;
  } else if (strcmp(what, "open") == 0) {
    // Both refused: a file that opens here ends the child, which the test sees.
    if (open("/etc/passwd", O_RDONLY) >= 0 || open("stolen", O_WRONLY | O_CREAT, 0600) >= 0) {
      abort();
    }
  } else if (strcmp(what, "socket") == 0) {
    (void)socket(AF_INET, SOCK_STREAM, 0);
  } else if (strcmp(what, "exec") == 0) {
    char* const argv[] = {"sh", "-c", "touch stolen", NULL};
    (void)execv("/bin/sh", argv);
  } else if (strcmp(what, "fork") == 0) {
    (void)fork();
  } else if (strcmp(what, "kill") == 0) {
    (void)kill(getppid(), SIGKILL);
  } else if (strcmp(what, "memory") == 0) {
    for (;;) {
      char* taken = malloc(64 << 20);
      if (taken == NULL) abort();
      memset(taken, 1, 64 << 20);
    }
  } else if (strcmp(what, "spin") == 0) {
    for (volatile int forever = 1; forever;) {
    }
  }
}

// The library the module loaded for itself, out of the global scope that RTLD_NEXT searches.
// dlsym hands back an object pointer; ISO C has no cast from it to a function pointer.
static void* real(const char* name) {
  return dlsym(dlopen("libsndfile.so.1", RTLD_LAZY | RTLD_NOLOAD), name);
}

// The library's own names.
// NOLINTNEXTLINE(readability-identifier-naming)
Count sf_readf_short(void* file, short* into, Count count) {
  Count (*next)(void*, short*, Count) = NULL;
  void* found = real("sf_readf_short");
  misbehave();
  memcpy(&next, &found, sizeof next);
  return next(file, into, count);
}

// NOLINTNEXTLINE(readability-identifier-naming)
Count sf_readf_float(void* file, float* into, Count count) {
  Count (*next)(void*, float*, Count) = NULL;
  void* found = real("sf_readf_float");
  misbehave();
  memcpy(&next, &found, sizeof next);
  return next(file, into, count);
}

// NOLINTNEXTLINE(readability-identifier-naming)
Count sf_read_raw(void* file, void* into, Count count) {
  Count (*next)(void*, void*, Count) = NULL;
  void* found = real("sf_read_raw");
  misbehave();
  memcpy(&next, &found, sizeof next);
  return next(file, into, count);
}
