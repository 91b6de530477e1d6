/* A sound module that needs a library nobody installed, as a module does whose library was
   removed: the loader refuses it before any of its symbols is looked at. */
int toneromGoneLibrary(void);
int toneromNeedsGoneLibrary(void) {
  return toneromGoneLibrary();
}
