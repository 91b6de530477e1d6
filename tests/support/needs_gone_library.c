/* A sound module that needs a library nobody installed, as a module does whose library was
   removed: the loader refuses it before any of its symbols is looked at. */
int tonerom_gone_library(void);
int tonerom_needs_gone_library(void) {
  return tonerom_gone_library();
}
