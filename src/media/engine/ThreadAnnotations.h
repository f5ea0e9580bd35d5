#pragma once

// Clang's thread-safety analysis (-Wthread-safety): which lock guards a field and which thread
// owns it, stated on the declarations and checked at compile time under clang. Other compilers
// see nothing of it.
#if defined(__clang__)
#define QUAVERO_THREAD_ANNOTATION(attribute) __attribute__((attribute))
#else
#define QUAVERO_THREAD_ANNOTATION(attribute)
#endif

#define QUAVERO_CAPABILITY(kind) QUAVERO_THREAD_ANNOTATION(capability(kind))
#define QUAVERO_SCOPED_CAPABILITY QUAVERO_THREAD_ANNOTATION(scoped_lockable)
#define QUAVERO_GUARDED_BY(capability) QUAVERO_THREAD_ANNOTATION(guarded_by(capability))
#define QUAVERO_REQUIRES(...) QUAVERO_THREAD_ANNOTATION(requires_capability(__VA_ARGS__))
#define QUAVERO_ACQUIRE(...) QUAVERO_THREAD_ANNOTATION(acquire_capability(__VA_ARGS__))
#define QUAVERO_RELEASE(...) QUAVERO_THREAD_ANNOTATION(release_capability(__VA_ARGS__))
#define QUAVERO_EXCLUDES(...) QUAVERO_THREAD_ANNOTATION(locks_excluded(__VA_ARGS__))
#define QUAVERO_ASSERT_CAPABILITY(capability)                                                      \
    QUAVERO_THREAD_ANNOTATION(assert_capability(capability))
