// Process-wide system utilities: sleeping and yielding, thread and process ids,
// thread priority, a monotonic millisecond clock and atomic counters.
// The counters are shared; the rest is implemented per system in posix/ and
// win32/.
#pragma once

#include <cstddef>
#include <cstdint>

void sleepMs(int ms);
// Sleeps us / 1000 milliseconds.
void sleepUs(unsigned us);
void yieldThread();
uint32_t getCurrentThreadId();
uint32_t getCurrentProcessId();

// Priority levels; any other value means normal.
constexpr int kPriorityLowest = -2;
constexpr int kPriorityBelowNormal = -1;
constexpr int kPriorityNormal = 0;
constexpr int kPriorityAboveNormal = 1;
constexpr int kPriorityHighest = 2;

// Returns the system call's success.
bool setCurrentThreadPriority(int level);
// The calling thread's level, 0 when it cannot be read.
int getCurrentThreadPriority();

// Milliseconds since an arbitrary fixed point (system start); never goes back.
uint64_t getTickCountMs();

// The value of an environment variable of the process, as the system holds
// it now (on Windows the process's block, not a C runtime's copy, so that a
// change by another runtime of the process, such as an interpreter's, is
// seen). False when it is unset or does not fit `size` bytes with its NUL.
bool readEnvironment(const char* name, char* out, std::size_t size);

// Names the calling thread for debuggers (cut to what the system allows).
void setCurrentThreadName(const char* name);

// Locked read-modify-write on one 32-bit integer.
int32_t atomicExchange(int32_t* p, int32_t v);  // returns the previous value
int32_t atomicIncrement(int32_t* p);            // returns the new value
int32_t atomicDecrement(int32_t* p);            // returns the new value
int32_t atomicAdd(int32_t* p, int32_t n);       // returns the previous value

// True once the system has begun ending the process while the library is
// loaded (only Windows tells a library so, through its entry point). From
// then on no other thread of the process runs, so nothing may wait for one.
bool isProcessEnding();
