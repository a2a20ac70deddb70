// Shared libraries loaded when first needed (see loaded_library.h), with
// dlopen; a library stays loaded for the rest of the run.
#include <dlfcn.h>

#include "svjob/loaded_library.h"

namespace svjob {

LoadedLibrary::LoadedLibrary(const char* soname, const char* what) : soname_(soname), what_(what) {
    handle_ = ::dlopen(soname, RTLD_NOW | RTLD_LOCAL);
    if (handle_ == nullptr) {
        const char* why = ::dlerror();
        error_ = what_ + " cannot be loaded: " + (why != nullptr ? why : "");
    }
}

void* LoadedLibrary::symbol(const char* name) {
    if (handle_ == nullptr) return nullptr;
    void* found = ::dlsym(handle_, name);
    if (found == nullptr && error_.empty()) {
        error_ = what_ + " cannot be loaded: " + soname_ + " lacks a function";
    }
    return found;
}

}  // namespace svjob
