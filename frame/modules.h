// The library's entry point: the host asks it for a module window by name.
#pragma once

class CZunCliApp;
class CZunCliMod;

#define ZTE_EXPORT __attribute__((visibility("default")))

// A new window for "TableEditor" or "TableConstructor" (any letter case; the
// name is Windows-1251), owned by the host from then on; null for any other
// name, an empty one or null.
extern "C" ZTE_EXPORT CZunCliMod* CppCliModule(CZunCliApp* app, const char* name);
