// Loaded ahead of SDL into the game program: every window it opens comes back one
// pixel short, as under display scaling that the program cannot see coming.
#include <SDL.h>
#include <dlfcn.h>

extern "C" SDL_Window* SDL_CreateWindow(const char* title, int x, int y, int w, int h,
                                        Uint32 flags) {
    using Create = SDL_Window* (*)(const char*, int, int, int, int, Uint32);
    static const auto real = reinterpret_cast<Create>(::dlsym(RTLD_NEXT, "SDL_CreateWindow"));
    return real(title, x, y, w, h - 1, flags);
}
