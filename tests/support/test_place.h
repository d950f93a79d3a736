#pragma once
// Where a test finds the programs, fixtures and folders its build names.
// The build hands each place over as a path below the build tree ("@b/...")
// or below the checkout ("@s/..."), never as the checkout's own absolute
// path, so a fresh clone at another path compiles the very same objects and
// the compiler cache serves them. Any other text is a path already and comes
// back unchanged. Every test program and its helper programs get this header
// on the compiler's command line.

namespace quorin::test {

// The absolute path of a place; the text lives as long as the program.
const char* Place(const char* place);

}  // namespace quorin::test
