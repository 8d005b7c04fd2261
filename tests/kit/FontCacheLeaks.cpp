// Font look-ups (fontconfig, under cairo's text drawing) keep process-lifetime
// caches that are never freed; the leak checker is told to overlook them.
extern "C" __attribute__((visibility("default"), used)) const char* __lsan_default_suppressions()
{
    return "leak:libfontconfig.so\n";
}
