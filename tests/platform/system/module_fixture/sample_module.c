/* A loadable module for the module loader tests. */
int SampleValue(void) {
    return 4649;
}
