// Where the library's diagnostic lines go ("issueCmd  hostNak 23",
// "api--> Stopped gracefully." ...). Every such line passes through here and
// leaves with one write, so it never tears against an application's own
// output on the same stream. The environment variable VELKKVT2_DIAGNOSTICS,
// read for each line, chooses the destination: "stdout" (also when unset or
// empty), "stderr", "off", or any other text as a file path that each line
// is appended to.
#pragma once

#include <cstddef>

class Diagnostics {
public:
    static constexpr const char* kVariable = "VELKKVT2_DIAGNOSTICS";
    // The longest line written; a longer one is cut and still ends in '\n'.
    static constexpr std::size_t kMaxLine = 512;
    // The longest file path the variable may name; a longer value is taken
    // as unset.
    static constexpr std::size_t kMaxPath = 1024;

    enum class Stream { kOut, kErr };

    // Formats one line (printf style, without its '\n') and writes it to
    // standard output unless the variable says otherwise.
    static void line(const char* format, ...)
#if defined(__GNUC__)
        __attribute__((format(printf, 1, 2)))
#endif
        ;
    // The same for a line whose default destination is standard error
    // (the report of a failed assertion).
    static void errorLine(const char* format, ...)
#if defined(__GNUC__)
        __attribute__((format(printf, 1, 2)))
#endif
        ;
    // Writes an already formatted text (it ends in '\n') where the variable
    // says, `fallback` when it names no destination. Returns false when the
    // line could not be written (an unwritable file).
    static bool write(const char* text, std::size_t length, Stream fallback);
};
