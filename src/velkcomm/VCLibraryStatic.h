// Holder for the protocol library's process-wide objects (the shared integrity
// instances, the locks of the class-attribute caches): built on first use in
// static storage and never destroyed, so a connection thread that is still
// winding down while the library unloads never meets a destroyed object.
#pragma once

#include <new>

// Tag tells apart several objects of the same type.
template <class T, class Tag = T>
T& vcLibraryStatic() {
    alignas(T) static unsigned char storage[sizeof(T)];
    static T* const p_object = new (storage) T();
    return *p_object;
}
