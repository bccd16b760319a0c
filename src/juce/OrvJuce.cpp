// The framework's modules are compiled into this library through their interface targets;
// this file only gives the library a source of its own.
