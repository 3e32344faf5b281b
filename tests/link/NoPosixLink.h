// unistd.h declares a function link() that clashes with the namespace link of the probe link
// units. Included before anything else in a test file, it renames that function before
// GoogleTest pulls unistd.h in.
#pragma once
#if __has_include(<unistd.h>)
#define link posix_link_function
#include <unistd.h>
#undef link
#endif
