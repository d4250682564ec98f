// Linked into the programs of a sanitizer build only. Qt keeps a few platform objects until the
// process ends; leak reports about them would turn every clean exit into a failure.
extern "C" const char* __asan_default_options() {
    return "detect_leaks=0";
}
