/* A library the tests build and never install: a module linked against it cannot be loaded. */
int tonerom_gone_library(void) {
  return 1;
}
