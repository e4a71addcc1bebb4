#pragma once

// Every header of the stand-ins (the test controls here and the stand-ins'
// own headers under platform/sim) includes this one. They are for the
// stand-in library, the tests, the example host and the benchmarks: the
// module's code is compiled with QEL_MODULE_CODE defined and reaches the host
// only through its interfaces in platform/include, so such an include there
// does not build, whatever path it takes.

#ifdef QEL_MODULE_CODE
#error "module code includes a header of the stand-ins (platform/sim): include the host's interface from platform/include instead"
#endif
