// Compiled on its own by the "build.*" tests, with the warnings below made
// errors: each function is a shape that once made the compiler warn from
// inside an engine header, where every file that includes it would inherit
// the warning.
#include "core/containers/vector.h"
#include "core/error/error_macros.h"
#include "core/string/string.h"

// A fresh vector resized to a size known only at run time (-O2,
// -Warray-bounds): the optimizer must see that no shrink path runs without a
// buffer.
int first_byte_after_resize(int p_size) {
	Vector<uint8_t> bytes;
	if (bytes.resize(p_size) != OK) {
		return -1;
	}
	return bytes.ptr()[0];
}

// A function that ends in an unconditional failure while a local with a
// destructor is alive (-O0, -Wreturn-type): the failure macro must read as
// the end of the function.
Error fail_at_the_end(bool p_ok) {
	String name = "local";
	if (p_ok) {
		return OK;
	}
	FAIL_V(ERR_BUG);
}
