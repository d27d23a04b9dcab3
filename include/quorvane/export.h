// QV_API marks what the library exports. Everything else is built with hidden visibility, so a
// shared build exports the public operations alone; in a static build the mark changes nothing.
#pragma once

#if defined(__GNUC__) || defined(__clang__)
#define QV_API __attribute__((visibility("default")))
#else
#define QV_API
#endif
