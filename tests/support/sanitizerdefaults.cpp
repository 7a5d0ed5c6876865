// Linked into every test program. Under LeakSanitizer the system's font, TLS and media libraries
// keep what they allocate (fonts, the certificate store, a decoder's options) for the life of the
// process: no leak of ours.
extern "C" const char *__lsan_default_suppressions()
{
    return "leak:libfontconfig.so\nleak:libcrypto.so\nleak:libavutil.so\n";
}
