// The shared library's own translation unit: the module's code comes in whole
// from the qelmodule archive. Nothing is registered at load.
