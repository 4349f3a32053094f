// What the user may do with the kernel's parallel port device nodes.
#pragma once

// True when a ppdev device node (/dev/parportN) exists that this user may not
// open for reading and writing.
bool ppdevAccessDenied();
