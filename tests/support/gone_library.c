/* A library the tests build and never install: a module linked against it cannot be loaded. */
int toneromGoneLibrary(void) {
  return 1;
}
