#pragma once

#include <string>

namespace quavero::media {

// A shared library the program opens itself the first time it needs it, so that a start that
// never needs it does not pay the dynamic loader for it and for everything it pulls in.
//
// Never closed: what was resolved from it stays valid for the life of the process.
class SharedLibrary {
public:
    // Opens fileName as the dynamic loader finds it; a failure is kept, not raised.
    explicit SharedLibrary(const char* fileName);
    SharedLibrary(const SharedLibrary&) = delete;
    SharedLibrary& operator=(const SharedLibrary&) = delete;

    // Sets function to the library's function called name. One that is missing leaves it null
    // and the library failed.
    template <typename Function> void resolve(const char* name, Function*& function) {
        function = reinterpret_cast<Function*>(address(name));
    }

    bool failed() const { return !failure_.empty(); }
    // Why it cannot be used: the loader's own words, naming the file or the missing function.
    const std::string& failure() const { return failure_; }

private:
    void* address(const char* name);

    void* handle_ = nullptr;
    std::string failure_;
};

// A SharedLibrary with the table of the functions the program calls in it, which the derived
// class's constructor fills (library_.resolve into functions_, one member per function).
template <typename Functions> class LibraryFunctions {
public:
    // Every function was found.
    bool loaded() const { return !library_.failed(); }
    // Why not: the loader's words.
    const std::string& failure() const { return library_.failure(); }
    // Only once loaded().
    const Functions& functions() const { return functions_; }

protected:
    explicit LibraryFunctions(const char* fileName) : library_(fileName) {}

    SharedLibrary library_;
    Functions functions_;
};

} // namespace quavero::media
