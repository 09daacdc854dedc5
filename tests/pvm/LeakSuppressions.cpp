// Compiled into every program that uses the private daemon. The PVM library
// keeps a little memory from each time a process joins a daemon and never
// frees it; a sanitized test process that joins more than once would report
// that as its own leak.
extern "C" const char* __lsan_default_suppressions() { return "leak:libpvm3.so\n"; }
