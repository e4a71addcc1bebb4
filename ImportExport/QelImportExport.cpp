// The shared library's own translation unit: the module's code comes in whole
// from the folders' libraries. Nothing is registered at load.
