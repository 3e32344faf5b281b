// The C library's unistd.h declares a function link() that clashes with the namespace link of
// the drivers' shared units. Included first in a test file, it gives that function another name
// before GoogleTest pulls unistd.h in.
#pragma once
#if __has_include(<unistd.h>)
#define link posix_link_function
#include <unistd.h>
#undef link
#endif
