// Linked into every test program. Under LeakSanitizer the system's font library keeps a cache
// for the life of the process, which is no leak of ours.
extern "C" const char *__lsan_default_suppressions()
{
    return "leak:libfontconfig.so\n";
}
