#pragma once

// The resource library of the suite: every text and user-interface resource of the
// editor and the engine's few texts, addressed by number. Loaded by name at run time
// (see platform/resource_library.h); the functions below are its exported interface.

#ifdef __cplusplus
extern "C" {
#endif

// Copies string resource `id` into `buffer` (at most size - 1 characters and a NUL), as
// the original platform's LoadString does. Returns the number of characters copied, or 0
// when there is no such string (the buffer then holds an empty text when size > 0).
__attribute__((visibility("default"))) int QxSchui_LoadString(unsigned id, char* buffer, int size);

#ifdef __cplusplus
}
#endif
