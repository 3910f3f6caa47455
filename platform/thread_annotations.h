#pragma once

// Lock annotations that clang's -Wthread-safety checks at compile time: which
// mutex guards a member, which functions must hold it, which take or give it.
// Other compilers see nothing. The test command builds the locked classes with
// clang and fails on a member touched without its lock.

#if defined(__clang__)
#define MIRLE_THREAD_ANNOTATION(x) __attribute__((x))
#else
#define MIRLE_THREAD_ANNOTATION(x)
#endif

// A type that is a lock.
#define CAPABILITY(x) MIRLE_THREAD_ANNOTATION(capability(x))
// A type whose object holds a lock from construction to destruction.
#define SCOPED_CAPABILITY MIRLE_THREAD_ANNOTATION(scoped_lockable)
// The member is read and written only while `x` is held.
#define GUARDED_BY(x) MIRLE_THREAD_ANNOTATION(guarded_by(x))
// What the pointer points to is read and written only while `x` is held.
#define PT_GUARDED_BY(x) MIRLE_THREAD_ANNOTATION(pt_guarded_by(x))
// The caller must hold the locks, or must not hold them.
#define REQUIRES(...) MIRLE_THREAD_ANNOTATION(requires_capability(__VA_ARGS__))
#define EXCLUDES(...) MIRLE_THREAD_ANNOTATION(locks_excluded(__VA_ARGS__))
// The function takes the locks and returns holding them, or gives them up.
#define ACQUIRE(...) MIRLE_THREAD_ANNOTATION(acquire_capability(__VA_ARGS__))
#define RELEASE(...) MIRLE_THREAD_ANNOTATION(release_capability(__VA_ARGS__))
#define TRY_ACQUIRE(...) MIRLE_THREAD_ANNOTATION(try_acquire_capability(__VA_ARGS__))
// For the rare function the analysis cannot follow; say why where it is used.
#define NO_THREAD_SAFETY_ANALYSIS MIRLE_THREAD_ANNOTATION(no_thread_safety_analysis)
