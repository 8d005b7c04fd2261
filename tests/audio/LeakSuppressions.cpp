// Allocations the system libraries keep for the life of the process, which
// LeakSanitizer would otherwise report: PortMidi's default-device lookup
// keeps the names it reads from ALSA.
extern "C" __attribute__((visibility("default"), used)) const char* __lsan_default_suppressions()
{
    return "leak:find_default_device\n"
           "leak:libportmidi.so\n";
}
