#pragma once
// Random bytes from the operating system's cryptographic generator, for
// credentials, challenges and tokens. There is deliberately no fallback: a
// caller that gets false must fail rather than make a guessable secret.

#include <cstddef>

namespace quorin::core::platform {

// Fills `count` bytes of `buffer`; false when the generator failed (the buffer
// is then not to be used). Any thread.
bool SystemEntropy(unsigned char* buffer, std::size_t count);

// Test hook: the next SystemEntropy call fails as if the generator had failed,
// so the callers' refusal paths can be exercised.
void InjectEntropyFailure();

}  // namespace quorin::core::platform
