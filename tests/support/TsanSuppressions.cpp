// What ThreadSanitizer cannot see, linked into every test program of a
// ThreadSanitizer build.
#if defined(__SANITIZE_THREAD__)
extern "C" const char* __tsan_default_suppressions()
{
    // httplib is a prebuilt library without the sanitizer's instrumentation:
    // the hand-overs inside it are invisible, so its own threads' accesses
    // look like races. The lock-free queue orders its slots with stand-alone
    // fences, which the sanitizer does not model. glibc's time-zone set-up
    // (for local times converted on several threads) runs under a lock of
    // glibc's own, which the sanitizer does not see either.
    return "called_from_lib:libcpp-httplib.so.0.11\n"
           "race:libcpp-httplib.so.0.11\n"
           "race:moodycamel::ConcurrentQueue\n"
           "race:tzset_internal\n";
}
#endif
