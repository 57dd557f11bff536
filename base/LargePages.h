#pragma once

#include <cstddef>
#include <string>

// A buffer of hundreds of megabytes, touched for the first time, costs the
// system a page fault for every 4 KB, which on some machines comes to half a
// second for each hundred megabytes. Backed by 2 MB pages where the system
// offers them on request, the same buffer takes a few hundred faults.

// Reserves room for `size` bytes in `text` and asks for large pages for the
// part of it not yet touched. Where the system has none, the request is
// ignored and the room is reserved all the same.
void ReserveWithLargePages(std::string& text, std::size_t size);
