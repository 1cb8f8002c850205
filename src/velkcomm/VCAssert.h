// Diagnostic check for programming errors in the protocol library (a null
// buffer, a packet smaller than a frame header). Debug builds report the
// expression and the source path on standard error and abort; release builds
// let the caller take its safe failure path instead.
#pragma once

[[noreturn]] void vcAssertFailed(const char* expr, const char* path, int line);

#ifdef NDEBUG
#define VC_ASSERT(cond, text, path) ((void)0)
#else
#define VC_ASSERT(cond, text, path) ((cond) ? (void)0 : vcAssertFailed(text, path, __LINE__))
#endif
