// A shared library loaded when a command first needs it: linked in, it
// would be loaded, and its symbols bound, at every start of svjob, for the
// few commands that use it.
#pragma once

#include <string>

namespace svjob {

class LoadedLibrary {
public:
    // Loads `soname` for the rest of the run; `what` names the library in
    // the error ("PROJ cannot be loaded: ...").
    LoadedLibrary(const char* soname, const char* what);

    // `function` set to the library's function `name`; false, and error()
    // says so, when the library is not loaded or lacks it.
    template <typename Function>
    bool find(const char* name, Function& function) {
        function = reinterpret_cast<Function>(symbol(name));
        return function != nullptr;
    }

    // Empty while every function asked for was found.
    const std::string& error() const { return error_; }

private:
    void* handle_ = nullptr;
    std::string soname_;
    std::string what_;
    std::string error_;

    void* symbol(const char* name);
};

}  // namespace svjob
