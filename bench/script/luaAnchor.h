// Lua 5.4, the anchor of the script benchmarks: a fresh state with the standard libraries
// and a helper that runs a chunk, reporting Lua's own error text.
#pragma once
#include <lua.hpp>
#include <string>

namespace calvora::bench {

struct luaState {
    lua_State* L = luaL_newstate();
    luaState() { luaL_openlibs(L); }
    ~luaState() { lua_close(L); }
    luaState(const luaState&) = delete;
    luaState& operator=(const luaState&) = delete;
};

// Runs text as a chunk; false with the message in error when it does not compile or run.
inline bool runLua(lua_State* L, const char* text, std::string& error) {
    if (luaL_dostring(L, text) == LUA_OK) return true;
    error = lua_tostring(L, -1) ? lua_tostring(L, -1) : "lua error";
    lua_pop(L, 1);
    return false;
}

} // namespace calvora::bench
