// One environment variable set (or removed) for the child programs a test starts, and put back
// as it was when the test's scope ends.
#pragma once
#include <cstdlib>
#include <optional>
#include <string>

class scopedEnv {
public:
    // A null value removes the variable.
    scopedEnv(const char* name, const char* value) : mName(name) {
        if (const char* old = std::getenv(name)) mOld = old;
        value ? setenv(name, value, 1) : unsetenv(name);
    }
    ~scopedEnv() { mOld ? setenv(mName.c_str(), mOld->c_str(), 1) : unsetenv(mName.c_str()); }
    scopedEnv(const scopedEnv&) = delete;
    scopedEnv& operator=(const scopedEnv&) = delete;

private:
    std::string mName;
    std::optional<std::string> mOld;
};
