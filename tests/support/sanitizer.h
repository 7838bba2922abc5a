// Whether the tests run under AddressSanitizer, which reserves address space and
// memory of its own: limits on either, and figures of either, mean nothing there.
#ifndef MORVA_TESTS_SUPPORT_SANITIZER_H_
#define MORVA_TESTS_SUPPORT_SANITIZER_H_

namespace morva::testing {

#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kAddressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr bool kAddressSanitizer = true;
#else
inline constexpr bool kAddressSanitizer = false;
#endif
#else
inline constexpr bool kAddressSanitizer = false;
#endif

// Whether a sanitizer's runtime runs inside the command: it opens descriptors and
// makes threads of its own, so limits on either bind it before the program.
#if defined(__SANITIZE_THREAD__)
inline constexpr bool kThreadSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
inline constexpr bool kThreadSanitizer = true;
#else
inline constexpr bool kThreadSanitizer = false;
#endif
#else
inline constexpr bool kThreadSanitizer = false;
#endif
inline constexpr bool kSanitizerRuntime = kAddressSanitizer || kThreadSanitizer;

}  // namespace morva::testing

#endif  // MORVA_TESTS_SUPPORT_SANITIZER_H_
