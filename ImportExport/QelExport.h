#pragma once

// Marks what libqelImportExport.so exports to the host; everything else keeps
// the hidden visibility the build gives it.
#define QEL_EXPORT __attribute__((visibility("default")))
